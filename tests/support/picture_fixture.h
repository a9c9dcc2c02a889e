#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/headless_platform.h"
#include "render/plot_parameters.h"
#include "core/failure.h"
#include "core/framebuffer.h"
#include "screen/graphics_screen.h"
#include "screen/machine.h"
#include "core/site_numbers.h"
#include "tests/support/program_end.h"

namespace mandel16::test_support {

// Shown by every viewport pixel before a picture is drawn: not a palette index,
// so a cell painted black is told apart from one left alone.
inline constexpr std::uint8_t unpainted = 99;

// Gives `m` the program's screen: the viewport (4, 4)-(416, 416) and a world
// window on the rectangle of `p`, set up as the picture cycle does it, with
// every viewport pixel unpainted.
inline void set_up_picture_screen(Machine& m, const PlotParameters& p) {
  set_graphics_mode(m, site::set_graphics_mode);
  set_viewport(m, 4, 4, 416, 416, 0, 11, site::set_viewport);
  set_world_window(m, static_cast<float>(p.A1), static_cast<float>(p.B2), static_cast<float>(p.A2),
                   static_cast<float>(p.B1), site::set_world_window);
  for (int y = 4; y <= 416; ++y)
    for (int x = 4; x <= 416; ++x) pixel_at(m.screen.pixels, x, y) = unpainted;
}

// A fresh machine with the program's screen for `p`.
struct PictureFixture {
  explicit PictureFixture(const PlotParameters& p) { set_up_picture_screen(m, p); }

  // The pixel that the world point (x, y) maps to.
  std::uint8_t pixel_of(double x, double y) {
    const auto p = map_to_pixel(m.screen, m.failure, x, y);
    EXPECT_TRUE(p && p->inside) << x << ", " << y;
    return p ? pixel_at(m.screen.pixels, p->x, p->y) : 0;
  }

  int painted_pixels() const {
    int count = 0;
    for (int y = 4; y <= 416; ++y)
      for (int x = 4; x <= 416; ++x) count += pixel_at(m.screen.pixels, x, y) != unpainted;
    return count;
  }

  HeadlessPlatform platform;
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
