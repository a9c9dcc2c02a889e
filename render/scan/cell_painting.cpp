#include "render/scan/cell_painting.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "core/bit_cast.h"
#include "core/site_numbers.h"
#include "screen/display_pacing.h"

namespace mandel16 {

void colour_cell(Machine& m, double X, double Y, double PA, double PB, float I,
                 const PlotParameters& p) {
  const int band = colour_band(m.failure, I, p.NMAX);
  if (band != 0) paint_cell(m, X, Y, PA, PB, band_palette_index[band - 1], p.LINEPOINT);
  pace_display(m, 1);
}

void paint_cell(Machine& m, double X, double Y, double PA, double PB, int colour,
                const Text& LINEPOINT) {
  require_graphics_mode(m, site::drawing_without_screen);
  const bool point = LINEPOINT == "P";
  const WorldWindow& w = m.screen.window;
  const Viewport& v = m.screen.viewport;
  const std::optional<PixelSpan> columns =
      cell_span(m.failure, X, PA, point, v.left, v.right,
                [&](Extended x) { return map_x_to_pixel(w, v, x); });
  const std::optional<PixelSpan> rows =
      cell_span(m.failure, Y, PB, point, v.top, v.bottom,
                [&](Extended y) { return map_y_to_pixel(w, v, y); });
  if (columns && rows)
    fill_clipped_box(m, columns->first, rows->first, columns->last, rows->last,
                     palette_index(colour));
  else if (point)
    pace_display(m, 1);  // a point counts as a drawing even where it cannot be mapped
  // An overflow left pending by cell_span is reported only here, after the drawing step.
  check_pending(m.failure, point ? site::after_plot_point : site::after_fill_box);
}

namespace {

// The places for the rows of a column of about `cells` cells.
std::size_t kept_rows_for(float cells) {
  const float most = static_cast<float>(CellPlacing::kept_rows_at_most);
  const float magnitude = std::fabs(cells);
  if (!(magnitude < most)) return CellPlacing::kept_rows_at_most;
  // One more than typed: the column's loop may sum to a cell more.
  return std::bit_ceil(static_cast<std::size_t>(magnitude) + 1);
}

}  // namespace

CellPlacing::CellPlacing(const GraphicsScreen& screen, const PlotParameters& p, double PA,
                         double PB)
    : window_(screen.window),
      viewport_(screen.viewport),
      bands_(p.NMAX),
      PA_(PA),
      PB_(PB),
      points_(p.LINEPOINT == "P"),
      kept_rows_(kept_rows_for(p.BRES)) {}

CellPlacer::CellPlacer(const CellPlacing& placing, std::span<RememberedSpan> kept_rows)
    : placing_(placing), rows_(kept_rows), row_mask_(placing.kept_rows() - 1) {
  colour_of_count_.fill(not_tabled);
}

std::uint8_t CellPlacer::colour_containing(float I) const {
  const int band = placing_.bands_.band_containing(I);
  return band == 0 ? no_band : palette_index(band_palette_index[band - 1]);
}

std::uint8_t CellPlacer::table_colour(std::uint32_t count) {
  colour_of_count_[count] = colour_containing(static_cast<float>(count));
  return colour_of_count_[count];
}

std::uint8_t CellPlacer::find_colour(float I) {
  colour_ = colour_containing(I);
  colour_count_bits_ = bit_cast<std::uint32_t>(I);
  colour_known_ = true;
  return colour_;
}

bool CellPlacer::remember_column(double X) {
  const CellPlacing& c = placing_;
  return remember(column_, X, c.PA_, c.viewport_.left, c.viewport_.right, 1,
                  [&c](Extended x) { return map_x_to_pixel(c.window_, c.viewport_, x); });
}

bool CellPlacer::remember_row(RememberedSpan& span, double Y) {
  const CellPlacing& c = placing_;
  return remember(span, Y, c.PB_, c.viewport_.top, c.viewport_.bottom, screen_width,
                  [&c](Extended y) { return map_y_to_pixel(c.window_, c.viewport_, y); });
}

template <class MapToPixel>
bool CellPlacer::remember(RememberedSpan& span, double centre, double size, int low, int high,
                          std::uint32_t stride, MapToPixel map_to_pixel) const {
  // Any failure, even one whose stand-in still maps, leaves the cell to
  // colour_cell, which reports it at the cell's check point.
  PendingFailure failure;
  const std::optional<PixelSpan> found =
      cell_span(failure, centre, size, placing_.points_, low, high, map_to_pixel);
  const bool maps = found && !failure.pending();
  // A centre that does not map is worked out again for each of its cells,
  // which colour_cell then paints at a far higher cost.
  span.centre_bits = maps ? bit_cast<std::uint64_t>(centre) : not_a_centre;
  // Clipped to the viewport, which lies on the screen: the pixels fit 16 bits.
  const bool painted = maps && found->first <= found->last;
  span.first = painted ? static_cast<std::uint32_t>(found->first) * stride : 0;
  span.extent = static_cast<std::int16_t>(painted ? found->last - found->first : -1);
  return maps;
}

}  // namespace mandel16
