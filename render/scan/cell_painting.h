#pragma once

// Painting a cell once its count is known. Two paths paint the same pixels:
// colour_cell, which the one-cell-at-a-time scan takes, and the placements that
// the parallel scan's workers work out ahead, so that the drawing thread only
// sets pixels. Both find the pixels a cell covers with cell_span.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "core/bit_cast.h"
#include "core/checked_arithmetic.h"
#include "core/text.h"
#include "render/colour_bands.h"
#include "render/plot_parameters.h"
#include "render/scan/cell_centres.h"
#include "screen/display_pacing.h"
#include "screen/graphics_screen.h"
#include "screen/machine.h"

namespace mandel16 {

// The pixels along one axis that the cell at `centre`, `size` wide, covers,
// clipped to low ... high: its centre pixel when it is painted as a point, else
// the box from its first corner, rounded to a 32-bit float, to its second at
// full precision. Nothing, with the overflow pending, when a corner does not
// map. `map_to_pixel` is map_x_to_pixel or map_y_to_pixel of the screen.
template <class MapToPixel>
std::optional<PixelSpan> cell_span(PendingFailure& failure, double centre, double size, bool point,
                                   int low, int high, MapToPixel map_to_pixel) {
  if (point) return point_span(failure, map_to_pixel(centre), low, high);
  const Extended half = static_cast<Extended>(size) / 2;
  const float first_corner = store_float(failure, centre - half);
  return clipped_span(failure, map_to_pixel(first_corner), map_to_pixel(centre + half), low, high);
}

// Every cell's colouring counts one unit of work toward the display's pace,
// whether or not its iteration took a step and whether or not it is painted:
// with NMAX <= 1 nothing else in a column does, and the screen must still be
// shown, and the window's close button taken, during a column of a billion
// such cells. Both painting paths count it after their drawing, so that a
// refresh it brings shows the cell painted.

// Paints the cell at (X, Y), PA wide and PB high, in the colour of the band into
// which its count I falls. A count above NMAX falls into no band and leaves the
// cell as the screen showed it.
void colour_cell(Machine& m, double X, double Y, double PA, double PB, float I,
                 const PlotParameters& p);

// LINEPOINT "P" paints the one pixel at the cell centre, as plot_point does;
// every other answer fills the cell's box, as fill_box does.
void paint_cell(Machine& m, double X, double Y, double PA, double PB, int colour,
                const Text& LINEPOINT);

// Where and in what colour a cell with a known count is painted: what
// colour_cell would do, worked out ahead.
struct CellPlacement {
  enum class Kind : std::uint8_t {
    nothing,    // the count falls into no band: nothing is drawn
    rectangle,  // a box of pixels, none when empty
    fallback,   // a corner does not map without a failure: colour_cell paints it
  };
  Kind kind = Kind::fallback;
  std::uint8_t index = 0;  // the palette index of a rectangle
  // A rectangle's pixels: from its top left one `across` more to the right
  // and `down` more rows below; none when either is negative. Held as the
  // painting uses them, so that it works out no more than it must for
  // every cell.
  std::int16_t across = -1, down = -1;
  std::uint32_t top_left = 0;  // the place of that pixel in the framebuffer
};

class CellPlacer;

// What decides where the cells of one scan land, from the world window and
// viewport in force when it begins (the scan changes neither): the same for
// every thread that places cells, and small, so that each takes a copy.
class CellPlacing {
 public:
  CellPlacing(const GraphicsScreen& screen, const PlotParameters& p, double PA, double PB);

  // The rows whose spans a placer keeps: a power of two above the cells of a
  // column, BRES, so that a row's place is found with a mask, but no more
  // than kept_rows_at_most. No viewport is so tall: in a column of more cells
  // than that, they fall many to a pixel, and rows as far apart share a place.
  std::size_t kept_rows() const { return kept_rows_; }
  static constexpr std::size_t kept_rows_at_most = 2048;

 private:
  friend class CellPlacer;

  WorldWindow window_;
  Viewport viewport_;
  BandBounds bands_;
  double PA_;
  double PB_;
  bool points_;  // LINEPOINT "P": one pixel at the cell centre
  std::size_t kept_rows_;
};

// Works out the placements of the cells of one scan, as `placing` has them.
// Where a cell lands depends on X for its pixel columns and on Y for its pixel
// rows; every cell of a column has the same X and every column the same run
// of Y values. So the columns a cell covers are worked out once per column and
// its rows once per row of the scan, not once per cell, and a count's band
// only when it differs from the count before. Each thread that places cells
// has a placer of its own. What is remembered is looked at inline, for every
// cell; working it out is kept out of line.
class CellPlacer {
 public:
  // The span of the cell at a centre along one axis, remembered for the
  // centre it was worked out for, where it maps without a failure: its first
  // pixel, as a place in the framebuffer (the column, or the row times the
  // screen's width; 0 when the span is empty), and the pixels after it, none
  // and negative when it is empty. A placer keeps its rows' spans in storage
  // of these that its maker gives it. One not worked out, or worked out for
  // a centre that does not map, holds the bits of a signalling NaN, which
  // no arithmetic yields: a span held for a centre of the scan maps.
  struct RememberedSpan {
    std::uint64_t centre_bits = not_a_centre;
    std::uint32_t first = 0;
    std::int16_t extent = -1;
  };
  static constexpr std::uint64_t not_a_centre = 0x7ff0'0000'0000'0001;

  // A placer that keeps the spans of its rows in `kept_rows`,
  // placing.kept_rows() of them made as a std::vector makes its elements, which
  // must outlive it. It allocates nothing: a thread's first allocation sets up
  // a heap of its own.
  CellPlacer(const CellPlacing& placing, std::span<RememberedSpan> kept_rows);
  CellPlacer(const CellPlacer&) = delete;
  CellPlacer& operator=(const CellPlacer&) = delete;

  // Stores the placement of the cell at `centre`, a centre of the scan, with
  // the count I, whose iteration took `steps` steps, into `placement` field
  // by field: a placement built whole and then copied is read back as one
  // word from the smaller stores that built it, which the processor cannot
  // forward, at a stall for every cell.
  void place(const CellCentre& centre, float I, std::uint64_t steps, CellPlacement& placement) {
    const std::uint8_t colour = colour_of(I, steps);
    if (colour == no_band) {
      placement.kind = CellPlacement::Kind::nothing;
      return;
    }
    // Only spans that map are held: the look for one tells.
    RememberedSpan& rows = rows_[centre.row & row_mask_];
    if ((!is_for(column_, centre.X) && !remember_column(centre.X)) ||
        (!is_for(rows, centre.Y) && !remember_row(rows, centre.Y))) [[unlikely]] {
      placement.kind = CellPlacement::Kind::fallback;
      return;
    }
    const RememberedSpan& columns = column_;
    placement.kind = CellPlacement::Kind::rectangle;
    placement.index = colour;
    placement.across = columns.extent;
    placement.down = rows.extent;
    placement.top_left = rows.first + columns.first;
  }

 private:
  // The palette index of the band of the count I, or no_band. A count
  // below tabled_counts is looked up in the table, once it is there: where
  // the picture's bands lie close together, neighbouring cells' counts
  // differ often, and a branch on whether a count is the one before would
  // often be mispredicted. Any other count is looked at against the one
  // before.
  std::uint8_t colour_of(float I, std::uint64_t steps) {
    // The count is one more than the steps wherever a float holds it
    // exactly: the steps tell its place in the table at once, and the count
    // is held to it, so that a count that is not so is no less exact. Their
    // bits are compared, a test fewer than the floats': a positive count
    // has no other bits.
    const std::uint64_t count = steps + 1;
    const float whole_count = static_cast<float>(static_cast<std::uint32_t>(count));
    if (count < tabled_counts && bit_cast<std::uint32_t>(whole_count) == bit_cast<std::uint32_t>(I))
        [[likely]] {
      const std::uint8_t tabled = colour_of_count_[count];
      if (tabled != not_tabled) [[likely]]
        return tabled;
      return table_colour(static_cast<std::uint32_t>(count));
    }
    const std::uint32_t bits = bit_cast<std::uint32_t>(I);
    if (colour_known_ && bits == colour_count_bits_) return colour_;
    return find_colour(I);
  }
  // Finds the colour of a whole count below tabled_counts and tables it.
  [[gnu::noinline]] std::uint8_t table_colour(std::uint32_t count);
  // The colour of a count that is not tabled, other than the one before.
  [[gnu::noinline]] std::uint8_t find_colour(float I);
  // The palette index of the band of I, or no_band.
  std::uint8_t colour_containing(float I) const;
  static bool is_for(const RememberedSpan& span, double centre) {
    return span.centre_bits == bit_cast<std::uint64_t>(centre);
  }
  // Work out the span of the cell at X into column_, or of the cell at Y
  // into `span`; true when it maps.
  [[gnu::noinline]] bool remember_column(double X);
  [[gnu::noinline]] bool remember_row(RememberedSpan& span, double Y);
  // Works out the span of the cell at `centre` into `span`, held for that
  // centre where it maps; `map_to_pixel` maps a coordinate along the axis,
  // low ... high clips it, and a pixel further along lies `stride` places
  // further in the framebuffer. True when it maps.
  template <class MapToPixel>
  bool remember(RememberedSpan& span, double centre, double size, int low, int high,
                std::uint32_t stride, MapToPixel map_to_pixel) const;

  const CellPlacing placing_;
  RememberedSpan column_;
  // The rows' spans, the row's place in its column, masked, telling where.
  const std::span<RememberedSpan> rows_;
  const std::size_t row_mask_;
  // The count, not tabled, whose colour was found last, and its colour.
  bool colour_known_ = false;
  std::uint32_t colour_count_bits_ = 0;
  std::uint8_t colour_ = 0;
  // The colours of the whole counts below tabled_counts, each found once:
  // testing all sixteen bands costs many times a look-up.
  static constexpr std::size_t tabled_counts = 4096;
  // Beside the palette indices: a count of no band, and a count whose
  // colour is not yet in the table.
  static constexpr std::uint8_t no_band = 0xfe;
  static constexpr std::uint8_t not_tabled = 0xff;
  std::array<std::uint8_t, tabled_counts> colour_of_count_;
};

// Whether placements hold: while the screen is the graphics screen and no
// failure is pending, as throughout a scan that goes on.
inline bool placements_hold(const Machine& m) {
  return m.screen.in_graphics_mode && !m.failure.pending();
}

// Sets the pixels of a rectangle placement as fill_clipped_pixels does, and
// returns the work units it counts. The boxes of most cells of a picture are
// at most two pixels each way: their four corner stores, which may fall on
// the same pixels, take no loop whose end the processor mispredicts.
inline int paint_rectangle(Framebuffer& pixels, const CellPlacement& placement) {
  const int across = placement.across;
  const int down = placement.down;
  if (static_cast<unsigned>(across) > 1 || static_cast<unsigned>(down) > 1) {
    const int left = static_cast<int>(placement.top_left % screen_width);
    const int top = static_cast<int>(placement.top_left / screen_width);
    return fill_clipped_pixels(pixels, left, top, left + across, top + down, placement.index);
  }
  // In a local: a pixel store may alias the placement.
  const std::uint8_t index = placement.index;
  std::uint8_t* const top_left = pixels.data() + placement.top_left;
  std::uint8_t* const bottom_left = top_left + down * screen_width;
  top_left[0] = index;
  top_left[across] = index;
  bottom_left[0] = index;
  bottom_left[across] = index;
  return 1;  // as fill_clipped_pixels counts a box of at most four pixels
}

// Paints a placement other than a fallback, while placements hold: a
// rectangle, counted as fill_clipped_box counts it, or nothing; then counts
// the cell's own unit. True when the display pacer has looked at the clock,
// which may have shown the screen and brought keys in.
inline bool paint_placement(Machine& m, const CellPlacement& placement) {
  bool looked_at_clock = false;
  if (placement.kind == CellPlacement::Kind::rectangle)
    looked_at_clock = pace_display(m, paint_rectangle(m.screen.pixels, placement));
  return pace_display(m, 1) || looked_at_clock;
}

// Paints the placements placement_at(0) ... placement_at(count - 1), none a
// fallback, one after the other as paint_placement paints each, while
// placements hold, until the display pacer looks at the clock: then after
// that cell. Returns how many it has painted.
template <class PlacementAt>
std::size_t paint_placements(Machine& m, std::size_t count, PlacementAt placement_at) {
  // The pacer's countdown is kept in a local for the run: a pixel store
  // may alias any member of the machine, which would be loaded and stored
  // back around every cell's.
  int countdown = m.pacer.countdown;
  for (std::size_t i = 0; i < count; ++i) {
    const CellPlacement& placement = placement_at(i);
    const bool rectangle = placement.kind == CellPlacement::Kind::rectangle;
    const int drawn = rectangle ? paint_rectangle(m.screen.pixels, placement) : 0;
    // The drawing's units and the cell's own, as paint_placement counts them.
    if (countdown - drawn - 1 > 0) [[likely]] {
      countdown -= drawn + 1;
      continue;
    }
    // The countdown runs out at this cell: the pacer counts it as for a single cell.
    m.pacer.countdown = countdown;
    if (rectangle) pace_display(m, drawn);
    pace_display(m, 1);
    return i + 1;
  }
  m.pacer.countdown = countdown;
  return count;
}

// Paints the cell with the count I as colour_cell(m, X, Y, PA, PB, I, p) does,
// from its placement; centre() gives X and Y when colour_cell must paint it.
template <class Centre>
void paint_placed_cell(Machine& m, const CellPlacement& placement, Centre centre, double PA,
                       double PB, float I, const PlotParameters& p) {
  if (placement.kind == CellPlacement::Kind::fallback || !placements_hold(m)) [[unlikely]] {
    const CellCentre c = centre();
    colour_cell(m, c.X, c.Y, PA, PB, I, p);
    return;
  }
  paint_placement(m, placement);
}

}  // namespace mandel16
