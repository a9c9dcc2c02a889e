#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "render/cell_centres.h"
#include "render/colour_bands.h"
#include "render/plot_parameters.h"
#include "screen/graphics_screen.h"
#include "screen/machine.h"

namespace mandel16 {

// Where and in what colour a cell with a known count is painted: what
// colour_cell would do, worked out ahead so that the drawing thread only sets
// the pixels.
struct CellPlacement {
  enum class Kind : std::uint8_t {
    nothing,    // the count falls into no band: nothing is drawn
    rectangle,  // the pixels left ... right by top ... bottom; none when empty
    by_colour_cell,  // the cell's corners do not map without a failure
  };
  Kind kind = Kind::by_colour_cell;
  std::uint8_t index = 0;  // the palette index of a rectangle
  std::int16_t left = 0, right = -1, top = 0, bottom = -1;
};

// Works out the placements of the cells of one scan, from the world window and
// viewport in force when it begins (the scan changes neither). Where a cell
// lands depends on X for its pixel columns and on Y for its pixel rows; every
// cell of a column has the same X and every column the same run of Y values.
// So the columns a cell covers are worked out once per column and its rows
// once per row of the scan, not once per cell, and a count's band only when it
// differs from the count before. The arithmetic is that of paint_cell,
// fill_box and plot_point along each axis, with its failures noted aside.
// Each thread that places cells has a placer of its own.
class CellPlacer {
 public:
  CellPlacer(const GraphicsScreen& screen, const PlotParameters& p, double PA, double PB);

  CellPlacement place(const CellCentre& centre, float I);

 private:
  // The pixels of one axis that a cell covers, clipped to the viewport; none
  // when first > last.
  struct Span {
    int first = 0;
    int last = -1;
  };
  // The span of the cell at a centre along one axis, or nothing when mapping
  // it fails; remembered for the centre it was worked out for.
  struct RememberedSpan {
    bool known = false;
    std::uint64_t centre_bits = 0;
    std::optional<Span> span;
  };

  int band_of(float I);
  const std::optional<Span>& column_span(double X);
  const std::optional<Span>& row_span(std::size_t row, double Y);
  // The span remembered in `span` if it is that of `centre`, else worked out
  // and remembered there.
  template <class MapToPixel>
  const std::optional<Span>& remembered(RememberedSpan& span, double centre, double size, int low,
                                        int high, MapToPixel map_to_pixel) const;
  template <class MapToPixel>
  std::optional<Span> span_of(double centre, double size, int low, int high,
                              MapToPixel map_to_pixel) const;

  WorldWindow window_;
  Viewport viewport_;
  BandBounds bands_;
  double PA_;
  double PB_;
  bool points_;  // LINEPOINT "P": one pixel at the cell centre

  RememberedSpan column_;
  std::vector<RememberedSpan> rows_;
  bool band_known_ = false;
  std::uint32_t band_count_bits_ = 0;
  int band_ = 0;
};

// Paints the cell with the count I as colour_cell(m, X, Y, PA, PB, I, p) does,
// from its placement; centre() gives X and Y when colour_cell must paint it.
template <class Centre>
void paint_placed_cell(Machine& m, const CellPlacement& placement, Centre centre, double PA,
                       double PB, float I, const PlotParameters& p) {
  // A placement holds only while the screen is the graphics screen and no
  // failure is pending, as throughout a scan that goes on.
  if (placement.kind == CellPlacement::Kind::by_colour_cell || !m.screen.in_graphics_mode ||
      m.failure.pending()) [[unlikely]] {
    const CellCentre c = centre();
    colour_cell(m, c.X, c.Y, PA, PB, I, p);
    return;
  }
  if (placement.kind == CellPlacement::Kind::rectangle)
    fill_clipped_box(m, placement.left, placement.top, placement.right, placement.bottom,
                     placement.index);
}

}  // namespace mandel16
