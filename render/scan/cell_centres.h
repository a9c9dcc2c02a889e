#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "core/site_numbers.h"
#include "render/plot_parameters.h"
#include "render/stepped_loop.h"
#include "screen/machine.h"

namespace mandel16 {

inline constexpr SteppedLoopSites scan_x_loop_sites{site::scan_x_loop_set_up,
                                                    site::scan_x_loop_test, site::scan_x_loop_step};
inline constexpr SteppedLoopSites scan_y_loop_sites{site::scan_y_loop_set_up,
                                                    site::scan_y_loop_test, site::scan_y_loop_step};

struct CellCentre {
  double X = 0;
  double Y = 0;
  std::size_t row = 0;  // the cell's place in its column, from 0
};

// The most rows of a column whose values the scan keeps: no screen shows so
// many, and a step too small to move Y makes a column endless. A first column
// of more cells is not repeated, and the later rows share the last place.
inline constexpr std::size_t most_kept_rows = 1 << 16;

// The scan's two stepped loops, walked one cell at a time: the outer one by X
// from A1 toward A2, the inner one, set up afresh for every column, by Y from
// B1 toward B2. Every loop set-up, test and step passes its check point in the
// same order as in the nested loops, so a failure of the loops is reported
// between the same two cells. The positions come from the repeated sums alone,
// so the centres can be had ahead of the painting.
//
// Every column's inner loop starts from the same values and takes the same
// steps, so once the first column has ended the later ones repeat its Y
// values, and its check points, which it has passed without a failure: they
// are taken from the first column instead of being summed again.
class CellCentres {
 public:
  // Works out the cell size PA x PB (a zero cell count is the division by
  // zero, reported here) and sets up the loop over the columns.
  CellCentres(Machine& m, const PlotParameters& p);

  // The next cell centre in scan order, or none once the outer loop has ended
  // (then it must not be called again).
  std::optional<CellCentre> next();

  // Whether a step of the loops has been seen not to move X or Y: the scan
  // then never ends by itself.
  bool stalled() const { return columns_.stalled() || (column_ && column_->stalled()); }

  double PA() const { return PA_; }
  double PB() const { return PB_; }

  // The cells of the current column not yet handed out, while it repeats the
  // first: their X, the place of the first of them, and their Y values, which
  // stay in place as long as this object lives. The caller may take them all
  // at once (take_repeated_cells) instead of one by one.
  struct RepeatedCells {
    double X;
    std::size_t first_row;
    std::span<const double> Y;
  };
  std::optional<RepeatedCells> repeated_cells() const;
  void take_repeated_cells() { row_ = first_column_.size(); }

 private:
  // The next cell of the current column, at Y.
  CellCentre cell(double Y);

  Machine& m_;
  const PlotParameters& p_;
  double PA_;
  double PB_;
  SteppedLoop columns_;
  // The loop over the current column; none before the first column, between
  // two columns and while a column is repeated.
  std::optional<SteppedLoop> column_;
  // The Y values of the first column, kept while it is summed.
  std::vector<double> first_column_;
  bool keeping_first_column_ = true;
  bool repeat_first_column_ = false;  // the first column has ended, and was kept
  bool in_repeated_column_ = false;
  // The next cell's place in the current column.
  std::size_t row_ = 0;
};

}  // namespace mandel16
