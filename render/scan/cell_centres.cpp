#include "render/scan/cell_centres.h"

#include <cmath>

#include "core/checked_arithmetic.h"
#include "screen/display_pacing.h"

namespace mandel16 {
namespace {

// |span| / cells, stored as a 64-bit float and checked at `site`.
double cell_size(PendingFailure& failure, double span, float cells, int site) {
  const double size =
      store_double(failure, divide(failure, fabs(static_cast<Extended>(span)), cells));
  check_pending(failure, site);
  return size;
}

Extended half(double size) { return static_cast<Extended>(size) / 2; }

}  // namespace

CellCentres::CellCentres(Machine& m, const PlotParameters& p)
    : m_(m),
      p_(p),
      PA_(cell_size(m.failure, p.DA, p.ARES, site::after_pa)),
      PB_(cell_size(m.failure, p.DB, p.BRES, site::after_pb)),
      columns_(m.failure, p.A1 + half(PA_), p.A2 - half(PA_), PA_, scan_x_loop_sites) {}

std::optional<CellCentre> CellCentres::next() {
  if (column_) column_->advance();  // past the cell handed out last
  for (;;) {
    if (column_) {
      if (column_->runs()) return cell(column_->value());
      column_.reset();
      // The first column ended without a failure: the later ones repeat it.
      repeat_first_column_ = keeping_first_column_;
      keeping_first_column_ = false;
      columns_.advance();
    } else if (in_repeated_column_) {
      if (row_ < first_column_.size()) return cell(first_column_[row_]);
      in_repeated_column_ = false;
      columns_.advance();
    }
    if (!columns_.runs()) return std::nullopt;
    // A column may hold no cell at all (B1 beyond B2), and a step too small to
    // move X never ends this loop: the window must still take its close button.
    pace_display(m_, 1);
    row_ = 0;
    if (repeat_first_column_)
      in_repeated_column_ = true;
    else
      column_.emplace(m_.failure, p_.B1 + half(PB_), p_.B2 - half(PB_), PB_, scan_y_loop_sites);
  }
}

std::optional<CellCentres::RepeatedCells> CellCentres::repeated_cells() const {
  if (!in_repeated_column_ || row_ >= first_column_.size()) return std::nullopt;
  return RepeatedCells{columns_.value(), row_, std::span(first_column_).subspan(row_)};
}

CellCentre CellCentres::cell(double Y) {
  if (keeping_first_column_) {
    keeping_first_column_ = first_column_.size() < most_kept_rows;
    if (keeping_first_column_)
      first_column_.push_back(Y);
    else
      first_column_ = {};
  }
  return CellCentre{columns_.value(), Y, row_++};
}

}  // namespace mandel16
