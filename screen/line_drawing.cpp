#include "screen/line_drawing.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <utility>

#include "core/site_numbers.h"
#include "screen/display_pacing.h"
#include "screen/machine.h"

namespace mandel16 {
namespace {

struct PixelPoint {
  int x, y;
};

struct Segment {
  PixelPoint a, b;
};

// An end of a line while it is clipped: the pixel held as 32-bit floats, so
// that a moved end lands wherever the float arithmetic puts it.
struct ClipPoint {
  float x, y;
};

struct ClipBounds {
  float left, top, right, bottom;
};

int outcode(const ClipPoint& p, const ClipBounds& c) {
  return (p.x < c.left ? 1 : 0) + (p.x > c.right ? 2 : 0) + (p.y < c.top ? 4 : 0) +
         (p.y > c.bottom ? 8 : 0);
}

int nearest_integer(float value) { return static_cast<int>(std::nearbyint(value)); }

// Cuts the line down to the clip rectangle by moving an outside end onto the
// edge it lies beyond, one edge at a time, until both ends are inside (the
// clipped segment) or both lie beyond the same edge (nothing to draw). The slope
// and intercept come once from the unclipped ends, so every move works on the
// same float line.
std::optional<Segment> clip_line(const Segment& line, const Viewport& v) {
  const ClipBounds c{static_cast<float>(v.left), static_cast<float>(v.top),
                     static_cast<float>(v.right), static_cast<float>(v.bottom)};
  ClipPoint ends[2] = {{static_cast<float>(line.a.x), static_cast<float>(line.a.y)},
                       {static_cast<float>(line.b.x), static_cast<float>(line.b.y)}};

  // Pixel coordinates are small integers: neither quotient can overflow, and
  // the divisor is not zero.
  float slope = 0, intercept = 0;
  if (ends[0].x != ends[1].x) {
    slope = static_cast<float>((static_cast<Extended>(ends[1].y) - ends[0].y) /
                               (static_cast<Extended>(ends[1].x) - ends[0].x));
    intercept = static_cast<float>(ends[0].y - static_cast<Extended>(ends[0].x) * slope);
  }

  for (;;) {
    const int code0 = outcode(ends[0], c);
    const int code1 = outcode(ends[1], c);
    if (code0 == 0 && code1 == 0) break;
    if ((code0 & code1) != 0) return std::nullopt;

    ClipPoint& p = code0 != 0 ? ends[0] : ends[1];
    if (ends[0].x == ends[1].x) {
      p.y = p.y < c.top ? c.top : p.y > c.bottom ? c.bottom : p.y;
    } else if (p.x < c.left) {
      p.x = c.left;
      p.y = static_cast<float>(static_cast<Extended>(c.left) * slope + intercept);
    } else if (p.x > c.right) {
      p.x = c.right;
      p.y = static_cast<float>(static_cast<Extended>(c.right) * slope + intercept);
    } else if (p.y < c.top) {
      p.y = c.top;
      p.x = static_cast<float>((static_cast<Extended>(c.top) - intercept) / slope);
    } else {
      p.y = c.bottom;
      p.x = static_cast<float>((static_cast<Extended>(c.bottom) - intercept) / slope);
    }
  }
  return Segment{{nearest_integer(ends[0].x), nearest_integer(ends[0].y)},
                 {nearest_integer(ends[1].x), nearest_integer(ends[1].y)}};
}

// Sets the pixels of the line between two pixels inside the clip rectangle,
// both ends included, stepping along the longer axis with an integer error
// term. Returns the number of pixels set.
int draw_pixel_line(Framebuffer& pixels, Segment s, std::uint8_t index) {
  if (s.b.x < s.a.x) std::swap(s.a, s.b);
  const int dx = s.b.x - s.a.x;
  const int dy = std::abs(s.b.y - s.a.y);
  const int y_step = s.b.y < s.a.y ? -1 : 1;

  int x = s.a.x, y = s.a.y;
  pixel_at(pixels, x, y) = index;
  if (dx >= dy) {
    int e = 2 * dy - dx;
    for (int i = 0; i < dx; ++i) {
      if (e >= 0) {
        y += y_step;
        e += 2 * dy - 2 * dx;
      } else {
        e += 2 * dy;
      }
      ++x;
      pixel_at(pixels, x, y) = index;
    }
    return dx + 1;
  }
  int e = 2 * dx - dy;
  for (int i = 0; i < dy; ++i) {
    if (e >= 0) {
      ++x;
      e += 2 * dx - 2 * dy;
    } else {
      e += 2 * dx;
    }
    y += y_step;
    pixel_at(pixels, x, y) = index;
  }
  return dy + 1;
}

// Returns the number of pixels set.
int draw_mapped_line(Machine& m, float x1, float y1, Extended x2, Extended y2, int colour) {
  const std::optional<MappedPixel> first = map_to_pixel(m.screen, m.failure, x1, y1);
  const std::optional<MappedPixel> second = map_to_pixel(m.screen, m.failure, x2, y2);
  if (!first || !second) return 0;

  const Segment line{{first->x, first->y}, {second->x, second->y}};
  const std::optional<Segment> visible =
      first->inside && second->inside ? line : clip_line(line, m.screen.viewport);
  if (!visible) return 0;
  return draw_pixel_line(m.screen.pixels, *visible, palette_index(colour));
}

}  // namespace

void draw_line(Machine& m, float x1, float y1, Extended x2, Extended y2, int colour) {
  require_graphics_mode(m, site::drawing_without_screen);
  // Paced per line, so that the window stays responsive while a grid is drawn.
  const int pixels_set = draw_mapped_line(m, x1, y1, x2, y2, colour);
  pace_display(m, 1 + pixels_set / pixels_per_pacing_unit);
}

}  // namespace mandel16
