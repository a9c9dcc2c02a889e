#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

#include "app/picture_cycle.h"
#include "core/failure.h"
#include "core/framebuffer.h"
#include "core/site_numbers.h"
#include "platform/headless_platform.h"
#include "render/plot_parameters.h"
#include "screen/graphics_screen.h"
#include "screen/machine.h"
#include "tests/support/program_end.h"

namespace mandel16::test_support {

// Shown by every viewport pixel before a picture is drawn: not a palette index,
// so a cell painted black is told apart from one left alone.
inline constexpr std::uint8_t unpainted = 99;

// Calls visit(x, y) for every pixel of the picture's area.
template <class Visit>
void for_each_picture_pixel(Visit visit) {
  for (int y = picture_area.top; y <= picture_area.bottom; ++y)
    for (int x = picture_area.left; x <= picture_area.right; ++x) visit(x, y);
}

// Gives `m` the program's screen: the picture's viewport and a world window
// on the rectangle of `p`, set up as the picture cycle does it, with every
// viewport pixel unpainted.
inline void set_up_picture_screen(Machine& m, const PlotParameters& p) {
  set_graphics_mode(m, site::set_graphics_mode);
  set_picture_viewport(m);
  set_world_window(m, static_cast<float>(p.A1), static_cast<float>(p.B2), static_cast<float>(p.A2),
                   static_cast<float>(p.B1), site::set_world_window);
  for_each_picture_pixel([&](int x, int y) { pixel_at(m.screen.pixels, x, y) = unpainted; });
}

// A fresh machine with the program's screen for `p`, on the headless platform
// or on a test's own window of type Window, made from `window_args`.
template <class Window = HeadlessPlatform>
struct PictureFixture {
  template <class... WindowArgs>
  explicit PictureFixture(const PlotParameters& p, WindowArgs&&... window_args)
      : platform(std::forward<WindowArgs>(window_args)...) {
    set_up_picture_screen(m, p);
  }

  // The pixel that the world point (x, y) maps to.
  std::uint8_t pixel_of(double x, double y) {
    const auto p = map_to_pixel(m.screen, m.failure, x, y);
    EXPECT_TRUE(p && p->inside) << x << ", " << y;
    return p ? pixel_at(m.screen.pixels, p->x, p->y) : 0;
  }

  int painted_pixels() const {
    int count = 0;
    for_each_picture_pixel(
        [&](int x, int y) { count += pixel_at(m.screen.pixels, x, y) != unpainted; });
    return count;
  }

  Window platform;
  Machine m{platform};
};

inline PlotParameters region(double A1, double A2, float ARES, double B1, double B2, float BRES,
                             float NMAX, const Text& LINEPOINT = "L") {
  PlotParameters p;
  p.A1 = A1;
  p.A2 = A2;
  p.B1 = B1;
  p.B2 = B2;
  p.DA = A2 - A1;
  p.DB = B2 - B1;
  p.ARES = ARES;
  p.BRES = BRES;
  p.NMAX = NMAX;
  p.LINEPOINT = LINEPOINT;
  return p;
}

}  // namespace mandel16::test_support
