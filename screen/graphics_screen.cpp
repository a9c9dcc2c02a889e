/*
 * Keeps the state that drawing depends on, namely the screen mode, the viewport and the world
 * window, and paints points and boxes through it. Graphics mode has to be entered first, as the
 * drawing, viewport and window calls check it before anything else. World coordinates are mapped
 * to absolute pixels, clipped to the viewport and stored in the framebuffer, and the work is then
 * counted for the display pacer, which may show the screen.
 */
#include "screen/graphics_screen.h"

#include <algorithm>
#include <utility>

#include "core/site_numbers.h"
#include "screen/display_pacing.h"
#include "screen/machine.h"

namespace mandel16 {
namespace {

// Sets the pixels of columns left ... right of row y, clamped to the screen.
void fill_run(Framebuffer& pixels, int y, int left, int right, std::uint8_t index) {
  // The clamping matters for borders: a viewport with x1 = 0 asks for a run from column -1, which
  // starts at column 0 here.
  if (y < 0 || y >= screen_height) return;
  left = std::max(left, 0);
  right = std::min(right, screen_width - 1);
  for (int x = left; x <= right; ++x) pixel_at(pixels, x, y) = index;
}

void fill_column(Framebuffer& pixels, int x, int top, int bottom, std::uint8_t index) {
  if (x < 0 || x >= screen_width) return;
  top = std::max(top, 0);
  bottom = std::min(bottom, screen_height - 1);
  for (int y = top; y <= bottom; ++y) pixel_at(pixels, x, y) = index;
}

// The scales depend on both the viewport's extents and the window's bounds, so a change to either
// calls for this again. With extent_x = 639 and x from -2 to 2, sx is 639 / 4 = 159.75.
void compute_scales(Machine& m) {
  WorldWindow& w = m.screen.window;
  const Viewport& v = m.screen.viewport;
  w.sx = store_float(m.failure,
                     static_cast<Extended>(v.extent_x) / (static_cast<Extended>(w.xmax) - w.xmin));
  w.sy = store_float(m.failure,
                     static_cast<Extended>(v.extent_y) / (static_cast<Extended>(w.ymax) - w.ymin));
}

}  // namespace

// Nothing is clipped here: the caller passes a box that already lies within the framebuffer.
void fill_wide_rows(std::uint8_t* run, int width, int height, std::uint8_t index) {
  for (int row = 0; row < height; ++row, run += screen_width) std::fill_n(run, width, index);
}

void require_graphics_mode(const Machine& m, int site) {
  if (!m.screen.in_graphics_mode) raise_failure(m.failure, illegal_argument, site);
}

void set_graphics_mode(Machine& m, int site) {
  GraphicsScreen& s = m.screen;
  // On later calls the picture, the text cursor and the world window stay as they are.
  if (!s.in_graphics_mode) {
    if (!m.platform.open_screen()) raise_failure(m.failure, illegal_argument, site);
    s.in_graphics_mode = true;
    s.pixels.fill(0);
    m.cursor = TextCursor{};
    s.window.in_force = false;
  }
  s.viewport = Viewport{};
  s.text_colour = 15;
}

void leave_graphics_mode(Machine& m) {
  if (!m.screen.in_graphics_mode) return;
  m.platform.close_screen();
  m.screen.in_graphics_mode = false;
}

void clear_screen(Machine& m) {
  require_graphics_mode(m, site::drawing_without_screen);
  const Viewport& v = m.screen.viewport;
  for (int y = v.top; y <= v.bottom; ++y) fill_run(m.screen.pixels, y, v.left, v.right, 0);
  m.cursor = TextCursor{};
}

void set_viewport(Machine& m, std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2,
                  int fill, int border, int site) {
  require_graphics_mode(m, site);
  // Once the corners are ordered, testing the low ones against 0 and the high ones against the
  // screen's edge covers both. Corners (100, 50) and (20, 10) give columns 20 to 100 and an
  // extent_x of 80. Equal coordinates are refused, so neither extent is 0.
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  if (x1 == x2 || y1 == y2 || x1 < 0 || y1 < 0 || x2 > screen_width - 1 || y2 > screen_height - 1)
    raise_failure(m.failure, illegal_argument, site);

  Viewport& v = m.screen.viewport;
  v.left = x1;
  v.top = y1;
  v.right = x2;
  v.bottom = y2;
  v.origin_x = x1;
  v.origin_y = y1;
  v.extent_x = static_cast<std::int16_t>(x2 - x1);
  v.extent_y = static_cast<std::int16_t>(y2 - y1);

  Framebuffer& pixels = m.screen.pixels;
  for (int y = y1; y <= y2; ++y) fill_run(pixels, y, x1, x2, palette_index(fill));

  // The border lies one pixel outside the viewport; an edge that would fall off
  // the screen is left out.
  const std::uint8_t b = palette_index(border);
  // The columns and rows both reach one pixel past the corners, which closes the frame there. A
  // viewport of the whole screen gets no border.
  if (x1 - 1 >= 0) fill_column(pixels, x1 - 1, y1 - 1, y2 + 1, b);
  if (y1 - 1 >= 0) fill_run(pixels, y1 - 1, x1 - 1, x2 + 1, b);
  if (x2 + 1 <= screen_width - 1) fill_column(pixels, x2 + 1, y1 - 1, y2 + 1, b);
  if (y2 + 1 <= screen_height - 1) fill_run(pixels, y2 + 1, x1 - 1, x2 + 1, b);

  if (m.screen.window.in_force) compute_scales(m);
}

void set_world_window(Machine& m, float x1, float y1, float x2, float y2, int site) {
  require_graphics_mode(m, site);
  // Tested before anything is stored: equal bounds would make compute_scales divide by zero.
  if (y1 == y2) raise_failure(m.failure, illegal_argument, site);
  if (x1 == x2) raise_failure(m.failure, illegal_argument, site);
  WorldWindow& w = m.screen.window;
  w.ymin = std::min(y1, y2);
  w.ymax = std::max(y1, y2);
  w.xmin = std::min(x1, x2);
  w.xmax = std::max(x1, x2);
  w.in_force = true;
  compute_scales(m);
}

// The bounds stay stored but unused; coordinates then count as pixels from the viewport's origin.
void set_world_window(Machine& m, NoWorldWindow) { m.screen.window.in_force = false; }

void plot_point(Machine& m, double x, double y, int colour) {
  require_graphics_mode(m, site::drawing_without_screen);
  const std::optional<MappedPixel> p = map_to_pixel(m.screen, m.failure, x, y);
  if (p && p->inside) pixel_at(m.screen.pixels, p->x, p->y) = palette_index(colour);
  // A point that is clipped away or does not map still counts as work.
  pace_display(m, 1);
}

void fill_box(Machine& m, float x1, float y1, Extended x2, Extended y2, int colour) {
  require_graphics_mode(m, site::drawing_without_screen);
  const WorldWindow& w = m.screen.window;
  const Viewport& v = m.screen.viewport;
  // Both axes are worked out before the test. clipped_span also orders the ends, as a larger world
  // y maps to a smaller row. A box wholly to the right, say columns 700 to 800 against a right
  // edge of 639, becomes the empty span 700 to 639, and still counts one unit.
  const std::optional<PixelSpan> columns =
      clipped_span(m.failure, map_x_to_pixel(w, v, x1), map_x_to_pixel(w, v, x2), v.left, v.right);
  const std::optional<PixelSpan> rows =
      clipped_span(m.failure, map_y_to_pixel(w, v, y1), map_y_to_pixel(w, v, y2), v.top, v.bottom);
  if (!columns || !rows) return;
  fill_clipped_box(m, columns->first, rows->first, columns->last, rows->last,
                   palette_index(colour));
}

void fill_clipped_box(Machine& m, int left, int top, int right, int bottom, std::uint8_t index) {
  // The pixels are set before the pacer is called, so a refresh it triggers shows them. A box of
  // 10 by 20 pixels counts 1 + 200 / 64 = 4 units.
  pace_display(m, fill_clipped_pixels(m.screen.pixels, left, top, right, bottom, index));
}

}  // namespace mandel16
