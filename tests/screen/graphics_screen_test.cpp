/*
 * Checks the viewport, the mapping from world to pixel coordinates, and the drawing built on both.
 * The order matters: graphics mode first, then the viewport, then the world window, whose scales
 * come from the viewport's size. Some failures end the program at once, and report_of_end() gives
 * their text; others are left pending in the machine's failure until check_pending() raises them.
 * The drawing tests compare pixels, so they also show what must stay untouched.
 */
#include <gtest/gtest.h>

#include "app/picture_cycle.h"
#include "core/site_numbers.h"
#include "platform/headless_platform.h"
#include "screen/graphics_screen.h"
#include "screen/machine.h"
#include "tests/support/program_end.h"

namespace mandel16 {
namespace {

using test_support::report_of_end;

int count_pixels(const Machine& m, std::uint8_t index) {
  int n = 0;
  for (std::uint8_t p : m.screen.pixels) n += p == index;
  return n;
}

// The program's screen: the bordered viewport (4, 4)-(416, 416) with the world
// window -2 ... 2 on both axes, so that both scales are 103 pixels per unit.
class PlotScreen : public testing::Test {
 protected:
  PlotScreen() {
    set_graphics_mode(m, site::set_graphics_mode);
    set_picture_viewport(m);
    // The corners are given as x, y, x, y: world (-2, 2) falls on the top left pixel and (2, -2)
    // on the bottom right, so y grows upwards. The scale is (416 - 4) / 4 = 103.
    set_world_window(m, -2, 2, 2, -2, site::set_world_window);
  }
  // A point that cannot be mapped fails the test here, and a default pixel is returned so that the
  // caller can go on.
  MappedPixel map(Extended x, Extended y) {
    const std::optional<MappedPixel> p = map_to_pixel(m.screen, m.failure, x, y);
    EXPECT_TRUE(p.has_value());
    return p.value_or(MappedPixel{});
  }
  std::uint8_t at(int x, int y) const { return pixel_at(m.screen.pixels, x, y); }

  HeadlessPlatform platform;
  Machine m{platform};
};

TEST_F(PlotScreen, ScalesAreWholePixelsPerUnit) {
  EXPECT_EQ(m.screen.window.sx, 103.0f);
  EXPECT_EQ(m.screen.window.sy, 103.0f);
}

TEST_F(PlotScreen, MapsWorldPointsRoundingTiesToEven) {
  struct Case {
    Extended x, y;
    int px, py;
  };
  // A pixel is the rounded distance from the window's edge plus the viewport's corner 4. For x =
  // -1.5 that is 0.5 * 103 = 51.5, rounded to 52, giving 56; for x = -0.5 it is 154.5, rounded to
  // 154, giving 158.
  const Case cases[] = {
      {-2, 2, 4, 4},       {2, -2, 416, 416},
      {0, 0, 210, 210},    {-1.5, 0, 56, 210},  // 51.5 rounds to 52
      {-0.5, 0, 158, 210},                      // 154.5 rounds to 154
      {0, 1.5, 210, 56},   {0, 0.5, 210, 158},
  };
  for (const Case& c : cases) {
    const MappedPixel p = map(c.x, c.y);
    EXPECT_EQ(p.x, c.px) << static_cast<double>(c.x);
    EXPECT_EQ(p.y, c.py) << static_cast<double>(c.y);
    EXPECT_TRUE(p.inside);
  }
}

TEST_F(PlotScreen, PointOutsideTheViewportIsNotDrawnAndNoFailure) {
  const Framebuffer before = m.screen.pixels;
  // 4.1 * 103 = 422.3 gives 422 + 4 = 426: the mapping still delivers a pixel beyond the edge at
  // 416, and it is plotting that leaves it out.
  EXPECT_EQ(map(2.1, 0).x, 426);
  plot_point(m, 2.1, 0, 14);
  EXPECT_EQ(m.screen.pixels, before);
  EXPECT_FALSE(m.failure.pending());
  plot_point(m, 0, 0, 14 + 16);  // only the low four bits of a colour count
  EXPECT_EQ(at(210, 210), 14);
}

TEST_F(PlotScreen, NeighbouringBoxesOverlapByOnePixelAndTheLaterWins) {
  fill_box(m, -2, -2, -1, -1, 9);
  // Both edges belong to the box: x from 4 to 107 and y from 313 to 416 are 104 pixels each,
  // although one unit is 103.
  EXPECT_EQ(count_pixels(m, 9), 104 * 104);
  EXPECT_EQ(at(4, 313), 9);
  EXPECT_EQ(at(107, 416), 9);
  fill_box(m, -1, -2, 0, -1, 12);
  // World x = -1 is column 107 for both boxes. The second box takes it over, while column 106
  // keeps the first colour.
  for (int y = 313; y <= 416; ++y) {
    EXPECT_EQ(at(106, y), 9);
    EXPECT_EQ(at(107, y), 12);
    EXPECT_EQ(at(210, y), 12);
  }
}

TEST_F(PlotScreen, BoxBeyondTheViewportIsClippedToIt) {
  const Framebuffer before = m.screen.pixels;
  // The corners map to -99 and 519 on both axes, outside the viewport on every side; the border
  // around it must survive as well.
  fill_box(m, -3, -3, 3, 3, 5);
  for (int y = 0; y < screen_height; ++y)
    for (int x = 0; x < screen_width; ++x) {
      const bool inside = x >= 4 && x <= 416 && y >= 4 && y <= 416;
      ASSERT_EQ(at(x, y), inside ? 5 : pixel_at(before, x, y)) << x << "," << y;
    }
}

TEST_F(PlotScreen, ReversedCornersGiveTheSameWindow) {
  // Here x runs from 2 down to -2 and y from -2 up to 2, and the points below still land where the
  // fixture's window puts them.
  set_world_window(m, 2, -2, -2, 2, site::set_world_window);
  EXPECT_EQ(map(-2, 2).x, 4);
  EXPECT_EQ(map(-2, 2).y, 4);
  EXPECT_EQ(map(-1.5, 0.5).x, 56);
  EXPECT_EQ(map(-1.5, 0.5).y, 158);
}

TEST_F(PlotScreen, EqualBoundsAreRefusedAtOnce) {
  // First both x bounds are equal, then both y bounds; either would make the scale divide by zero.
  EXPECT_EQ(report_of_end([&] { set_world_window(m, 1, 2, 1, -2, site::set_world_window); }),
            "Error 5 at pgm-ctr: 305");
  EXPECT_EQ(report_of_end([&] { set_world_window(m, -2, 1, 2, 1, site::set_world_window); }),
            "Error 5 at pgm-ctr: 305");
  // Bounds that differ only below 32-bit precision are equal once rounded.
  const float a = static_cast<float>(1.0), b = static_cast<float>(1.0 + 1e-12);
  // Floats near 1 lie about 1e-7 apart, so adding 1e-12 is lost in the conversion and a equals b.
  EXPECT_EQ(report_of_end([&] { set_world_window(m, a, 0, b, 1, site::set_world_window); }),
            "Error 5 at pgm-ctr: 305");
}

TEST_F(PlotScreen, ScaleBeyondTheFloatRangeIsPendingUntilTheCheckPoint) {
  // 412 pixels over a width of 2^-126 is more than 2^134, beyond the largest float of just under
  // 2^128. The call itself returns, and the failure is reported at the later check point with that
  // point's number.
  set_world_window(m, 0, 0, 0x1p-126f, 1, site::set_world_window);
  EXPECT_EQ(m.failure.code, overflow);
  EXPECT_EQ(report_of_end([&] { check_pending(m.failure, site::after_world_window); }),
            "Error 6 at pgm-ctr: 308");
}

TEST_F(PlotScreen, CoordinateBeyondSixteenBitsIsPendingAndDrawsNothing) {
  const Framebuffer before = m.screen.pixels;
  // About 1e10 * 103 is far beyond 32767. For the box, one such corner is enough to keep all of it
  // from being drawn.
  plot_point(m, 1e10, 0, 3);
  fill_box(m, 0, 0, 1e10, 1, 3);
  EXPECT_EQ(m.screen.pixels, before);
  EXPECT_EQ(m.failure.code, overflow);
}

TEST_F(PlotScreen, ClearScreenBlanksOnlyTheViewport) {
  fill_box(m, -3, -3, 3, 3, 7);
  // A pixel to the right of the viewport, in the same colour as the fill, is the one that must be
  // left after clearing.
  pixel_at(m.screen.pixels, 600, 400) = 7;
  clear_screen(m);
  EXPECT_EQ(count_pixels(m, 7), 1);
  EXPECT_EQ(at(3, 3), 11);
  EXPECT_EQ(m.cursor, (TextCursor{1, 1}));
}

TEST_F(PlotScreen, RepeatedGraphicsModeKeepsPixelsButResetsTheViewport) {
  m.cursor = {12, 40};
  set_graphics_mode(m, site::set_graphics_mode);
  EXPECT_EQ(at(3, 3), 11);
  EXPECT_EQ(m.cursor, (TextCursor{12, 40}));
  EXPECT_EQ(m.screen.viewport, Viewport{});
  EXPECT_TRUE(m.screen.window.in_force);
  // With the viewport reset, clearing reaches the whole screen, the old border included.
  clear_screen(m);
  EXPECT_EQ(count_pixels(m, 0), screen_width * screen_height);
}

TEST(Viewport, BorderIsDrawnOnePixelOutsideTheFilledViewport) {
  HeadlessPlatform platform;
  Machine m(platform);
  set_graphics_mode(m, site::set_graphics_mode);
  // The corners are given in reverse and end up in order; of the border colour 11 + 16 only the
  // low four bits count, which leaves 11.
  set_viewport(m, 416, 416, 4, 4, 0, 11 + 16, site::set_viewport);
  for (int y = 0; y < screen_height; ++y)
    for (int x = 0; x < screen_width; ++x) {
      const bool on_border =
          (x == 3 || x == 417 || y == 3 || y == 417) && x >= 3 && x <= 417 && y >= 3 && y <= 417;
      ASSERT_EQ(pixel_at(m.screen.pixels, x, y), on_border ? 11 : 0) << x << "," << y;
    }
  // 412 is 416 - 4, the distance between the corners, not the 413 pixels from one to the other.
  const Viewport expected{4, 4, 416, 416, 4, 4, 412, 412};
  EXPECT_EQ(m.screen.viewport, expected);
}

TEST(Viewport, WholeScreenViewportHasNoBorder) {
  HeadlessPlatform platform;
  Machine m(platform);
  set_graphics_mode(m, site::set_graphics_mode);
  // A border one pixel outside would lie at -1, 640 and 480, off the screen, so every pixel has
  // the fill colour.
  set_viewport(m, 0, 0, 639, 479, 6, 11, site::set_viewport);
  EXPECT_EQ(count_pixels(m, 6), screen_width * screen_height);
}

TEST(Viewport, DegenerateOrOffScreenCornersAreRefused) {
  HeadlessPlatform platform;
  Machine m(platform);
  set_graphics_mode(m, site::set_graphics_mode);
  // In turn: two equal x corners, an x one past the last column 639, and a negative x.
  EXPECT_EQ(report_of_end([&] { set_viewport(m, 5, 5, 5, 9, 0, 11, site::set_viewport); }),
            "Error 5 at pgm-ctr: 131");
  EXPECT_EQ(report_of_end([&] { set_viewport(m, 0, 0, 640, 100, 0, 11, site::set_viewport); }),
            "Error 5 at pgm-ctr: 131");
  EXPECT_EQ(report_of_end([&] { set_viewport(m, -1, 0, 10, 10, 0, 11, site::set_viewport); }),
            "Error 5 at pgm-ctr: 131");
}

TEST(GraphicsMode, NoUsableDisplayIsTheFailureAtTheSetUp) {
  HeadlessPlatform platform;
  // Has to come before set_graphics_mode(), which is where the missing display is noticed.
  platform.make_display_unavailable();
  Machine m(platform);
  EXPECT_EQ(report_of_end([&] { set_graphics_mode(m, site::set_graphics_mode); }),
            "Error 5 at pgm-ctr: 127");
  EXPECT_FALSE(m.screen.in_graphics_mode);
}

TEST(GraphicsMode, DrawingBeforeTheScreenExistsIsRefused) {
  HeadlessPlatform platform;
  Machine m(platform);
  EXPECT_EQ(report_of_end([&] { plot_point(m, 0, 0, 1); }), "Error 5 at pgm-ctr: 113");
}

}  // namespace
}  // namespace mandel16
