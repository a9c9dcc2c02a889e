/*
 * Turns a cell's centre and count into a coloured pixel rectangle without touching the screen. The
 * count picks the band, X the columns and Y the rows, and each result is kept with the bit pattern
 * of its input, so a repeated input costs little more than a comparison. A corner that fails to
 * map leaves the whole cell to colour_cell.
 */
#include "render/cell_placement.h"

#include <algorithm>
#include <bit>

#include "render/colour_bands.h"
#include "screen/checked_arithmetic.h"

namespace mandel16 {
CellPlacer::CellPlacer(const GraphicsScreen& screen, const PlotParameters& p, double PA, double PB)
    : window_(screen.window),
      viewport_(screen.viewport),
      bands_(p.NMAX),
      PA_(PA),
      PB_(PB),
      points_(p.LINEPOINT == "P") {}

CellPlacement CellPlacer::place(const CellCentre& centre, float I) {
  const int band = band_of(I);
  if (band == 0) return CellPlacement{.kind = CellPlacement::Kind::nothing};
  // Both references point into the placer's own memory; row_span may grow rows_, but that does not
  // move column_.
  const std::optional<Span>& columns = column_span(centre.X);
  const std::optional<Span>& rows = row_span(centre.row, centre.Y);
  if (!columns || !rows) return CellPlacement{.kind = CellPlacement::Kind::by_colour_cell};
  return CellPlacement{.kind = CellPlacement::Kind::rectangle,
                       .index = palette_index(band_palette_index[band - 1]),
                       .left = static_cast<std::int16_t>(columns->first),
                       .right = static_cast<std::int16_t>(columns->last),
                       .top = static_cast<std::int16_t>(rows->first),
                       .bottom = static_cast<std::int16_t>(rows->last)};
}

int CellPlacer::band_of(float I) {
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(I);
  // The flag is needed because the initial bits, 0, are also those of the count 0.0.
  if (!band_known_ || bits != band_count_bits_) {
    band_ = bands_.band_containing(I);
    band_count_bits_ = bits;
    band_known_ = true;
  }
  return band_;
}

const std::optional<CellPlacer::Span>& CellPlacer::column_span(double X) {
  return remembered(column_, X, PA_, viewport_.left, viewport_.right,
                    [this](Extended x) { return map_x_to_pixel(window_, viewport_, x); });
}

const std::optional<CellPlacer::Span>& CellPlacer::row_span(std::size_t row, double Y) {
  // Rows beyond the limit share the last slot, which bounds the memory; the centre check in
  // remembered keeps a shared slot right.
  row = std::min(row, most_kept_rows - 1);
  if (row >= rows_.size()) rows_.resize(row + 1);
  return remembered(rows_[row], Y, PB_, viewport_.top, viewport_.bottom,
                    [this](Extended y) { return map_y_to_pixel(window_, viewport_, y); });
}

template <class MapToPixel>
const std::optional<CellPlacer::Span>& CellPlacer::remembered(RememberedSpan& span, double centre,
                                                              double size, int low, int high,
                                                              MapToPixel map_to_pixel) const {
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(centre);
  // Comparing bits lets a NaN match itself. A failed mapping is remembered too, as an empty
  // optional, and not tried again.
  if (!span.known || span.centre_bits != bits)
    span = {.known = true,
            .centre_bits = bits,
            .span = span_of(centre, size, low, high, map_to_pixel)};
  return span.span;
}

template <class MapToPixel>
std::optional<CellPlacer::Span> CellPlacer::span_of(double centre, double size, int low, int high,
                                                    MapToPixel map_to_pixel) const {
  if (points_) {
    const std::optional<int> pixel = map_to_pixel(centre);
    if (!pixel) return std::nullopt;
    // A centre outside the viewport is no failure: the empty span draws nothing.
    if (*pixel < low || *pixel > high) return Span{};
    return Span{*pixel, *pixel};
  }
  // The first corner is rounded to a 32-bit float, the second is not.
  PendingFailure failure;
  const Extended half = static_cast<Extended>(size) / 2;
  const float first_corner = store_float(failure, centre - half);
  if (failure.pending()) return std::nullopt;
  const std::optional<int> first = map_to_pixel(first_corner);
  const std::optional<int> second = map_to_pixel(centre + half);
  if (!first || !second) return std::nullopt;
  // The corners may come in either order. With bounds 0 to 639, corners 645 and 630 give 630 to
  // 639, while 645 and 650 give 645 to 639, which is empty.
  return Span{std::max(std::min(*first, *second), low), std::min(std::max(*first, *second), high)};
}

}  // namespace mandel16
