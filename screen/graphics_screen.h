#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include "core/checked_arithmetic.h"
#include "core/framebuffer.h"
#include "core/page_region.h"
#include "screen/display_pacing.h"

namespace mandel16 {

struct Machine;

// The pixel rectangle to which points, lines and boxes are confined.
struct Viewport {
  std::int16_t left = 0, top = 0, right = screen_width - 1, bottom = screen_height - 1;
  // Relative coordinate (0, 0) lands on the clip rectangle's top-left pixel.
  std::int16_t origin_x = 0, origin_y = 0;
  std::int16_t extent_x = screen_width - 1, extent_y = screen_height - 1;
  bool operator==(const Viewport&) const = default;
};

// The mapping of world coordinates onto the viewport, y growing upward.
struct WorldWindow {
  bool in_force = false;
  float xmin = 0, xmax = 0, ymin = 0, ymax = 0;
  float sx = 0, sy = 0;  // pixels per world unit
};

struct GraphicsScreen {
  bool in_graphics_mode = false;
  // The pixels, all 0 at first, in a region of their own: mapped in at once
  // rather than a page at a time as they are first painted.
  const PageRegion pixel_region{sizeof(Framebuffer)};
  Framebuffer& pixels = make_array<Framebuffer>(pixel_region, 0, 1).front();
  Viewport viewport;
  WorldWindow window;
  std::uint8_t text_colour = 15;
};

// An absolute pixel that a world point maps to.
// The coordinates are held wider than 16 bits: the viewport's origin plus a
// relative coordinate near the 16-bit limit must not wrap around.
struct MappedPixel {
  int x = 0, y = 0;
  bool inside = false;  // within the viewport's clip rectangle
};

// The absolute pixel coordinate of a relative one already rounded to a whole
// number, or nothing when that lies outside the 16-bit range.
inline std::optional<int> whole_pixel(int origin, Extended relative) {
  if (!(relative >= -32768 && relative <= 32767)) return std::nullopt;
  // The value is whole and in range: going through double is exact, and spares
  // the x87 unit two switches of its rounding mode for the conversion.
  return origin + static_cast<int>(static_cast<double>(relative));
}

// The pixels along one axis, first ... last; none when first > last.
struct PixelSpan {
  int first = 0;
  int last = -1;
};

// The pixels between two mapped coordinates of one axis, clipped to low ...
// high; nothing, with the overflow pending, when either did not map.
inline std::optional<PixelSpan> clipped_span(PendingFailure& failure, std::optional<int> a,
                                             std::optional<int> b, int low, int high) {
  if (!a || !b) {
    note_failure(failure, overflow);
    return std::nullopt;
  }
  return PixelSpan{std::max(std::min(*a, *b), low), std::min(std::max(*a, *b), high)};
}

// The one pixel of a mapped coordinate, or none when it lies outside low ...
// high; nothing, with the overflow pending, when it did not map.
inline std::optional<PixelSpan> point_span(PendingFailure& failure, std::optional<int> a, int low,
                                           int high) {
  if (!a) {
    note_failure(failure, overflow);
    return std::nullopt;
  }
  return *a < low || *a > high ? PixelSpan{} : PixelSpan{*a, *a};
}

// A colour argument counts only its low four bits.
inline std::uint8_t palette_index(int colour) { return static_cast<std::uint8_t>(colour & 15); }

// Every drawing, viewport or window operation needs the graphics screen: used
// before it exists, it fails at once at `site`.
void require_graphics_mode(const Machine& m, int site);

// Enters the 640 x 480, 16-colour screen on the first call (the failure at
// `site` when no display can show it); every call resets the viewport to the
// whole screen and the text colour to 15.
void set_graphics_mode(Machine& m, int site);

// Gives the screen up; the display returns to the state it had before.
void leave_graphics_mode(Machine& m);

// Fills the viewport's clip rectangle with index 0; text cursor to row 1, column 1.
void clear_screen(Machine& m);

// Defines, fills and borders the viewport; refused corners fail at `site`.
void set_viewport(Machine& m, std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2,
                  int fill, int border, int site);

// Maps the rectangle with corners (x1, y1), (x2, y2) onto the viewport; equal
// bounds fail at `site`, a scale beyond the 32-bit range becomes pending.
void set_world_window(Machine& m, float x1, float y1, float x2, float y2, int site);

// The world window of no rectangle: set_world_window(m, no_world_window) takes
// the world window out of force.
struct NoWorldWindow {};
inline constexpr NoWorldWindow no_world_window{};
void set_world_window(Machine& m, NoWorldWindow);

// One coordinate of a world point mapped onto the viewport: the absolute
// pixel column of x or row of y, or nothing when the coordinate relative to the
// viewport lies outside the 16-bit range. Inline: every point, box and line
// maps its ends through them.
inline std::optional<int> map_x_to_pixel(const WorldWindow& w, const Viewport& v, Extended x) {
  // Rounded to nearest, ties to even, the rounding mode the program runs in.
  return whole_pixel(v.origin_x, rint(w.in_force ? (x - w.xmin) * w.sx : x));
}

inline std::optional<int> map_y_to_pixel(const WorldWindow& w, const Viewport& v, Extended y) {
  return whole_pixel(v.origin_y,
                     rint(w.in_force ? static_cast<Extended>(v.extent_y) - (y - w.ymin) * w.sy
                                     : y));
}

// The pixel a world point maps to, or nothing (with the overflow pending) when
// a relative coordinate lies outside the 16-bit range.
inline std::optional<MappedPixel> map_to_pixel(const GraphicsScreen& screen,
                                               PendingFailure& failure, Extended x, Extended y) {
  const Viewport& v = screen.viewport;
  const std::optional<int> px = map_x_to_pixel(screen.window, v, x);
  const std::optional<int> py = map_y_to_pixel(screen.window, v, y);
  if (!px || !py) {
    note_failure(failure, overflow);
    return std::nullopt;
  }
  return MappedPixel{.x = *px,
                     .y = *py,
                     .inside = v.left <= *px && *px <= v.right && v.top <= *py && *py <= v.bottom};
}

void plot_point(Machine& m, double x, double y, int colour);

// The first corner comes rounded to 32-bit floats, the second at full precision.
void fill_box(Machine& m, float x1, float y1, Extended x2, Extended y2, int colour);

// What fill_box does once its corners are mapped and clipped to the viewport:
// sets the pixels left ... right by top ... bottom (none when either range is
// empty) to the palette index and counts the drawing.
void fill_clipped_box(Machine& m, int left, int top, int right, int bottom, std::uint8_t index);

// Sets `height` rows of `width` pixels from `run` on, row under row; out of
// line.
void fill_wide_rows(std::uint8_t* run, int width, int height, std::uint8_t index);

// The pixel stores of fill_clipped_box: sets the pixels, and returns the work
// units that the drawing counts for the display pacer, 1 for an empty box and
// one more for every pixels_per_pacing_unit pixels. Inline, so that the
// parallel scan can paint a run of cells without a call for each.
inline int fill_clipped_pixels(Framebuffer& pixels, int left, int top, int right, int bottom,
                               std::uint8_t index) {
  if (left > right || top > bottom) return 1;
  const int width = right - left + 1;
  const int height = bottom - top + 1;
  std::uint8_t* run = &pixel_at(pixels, left, top);
  // Most cells of a picture are a pixel or two wide: a call of memset costs
  // more than the stores, and where it may be called, the registers of the
  // caller's loop are saved and restored around the whole fill.
  if (width <= 2) {
    for (int row = 0; row < height; ++row, run += screen_width) {
      run[0] = index;
      run[width - 1] = index;
    }
  } else {
    fill_wide_rows(run, width, height, index);
  }
  // The box is not empty: its pixels are counted without a signed division.
  return 1 + static_cast<int>(static_cast<unsigned>(width * height) / pixels_per_pacing_unit);
}

}  // namespace mandel16
