#include "screen/line_drawing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "tests/support/picture_fixture.h"

namespace mandel16 {
namespace {

using test_support::PictureFixture;
using test_support::region;
using test_support::report_of_end;

using Pixels = std::vector<std::pair<int, int>>;  // (x, y)

Pixels sorted(Pixels p) {
  std::sort(p.begin(), p.end());
  return p;
}

Pixels column(int x, int top, int bottom) {
  Pixels p;
  for (int y = top; y <= bottom; ++y) p.emplace_back(x, y);
  return p;
}

Pixels row(int y, int left, int right) {
  Pixels p;
  for (int x = left; x <= right; ++x) p.emplace_back(x, y);
  return p;
}

Pixels joined(Pixels a, const Pixels& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The steep line between (55, 4) and (56, 416): its x steps once, halfway down.
Pixels column_55_then_56() { return joined(column(55, 4, 209), column(56, 210, 416)); }

// The program's screen with the window -2 ... 2 on both axes (103 pixels per
// unit) and the viewport showing a value that is no palette index, so that
// lines in index 0 stand out.
class LineScreen : public testing::Test {
 protected:
  // Every pixel of the screen that the drawing changed, and checks that each
  // of them now holds `index`.
  Pixels changed_pixels(const Framebuffer& before, std::uint8_t index) const {
    Pixels p;
    for (int y = 0; y < screen_height; ++y)
      for (int x = 0; x < screen_width; ++x)
        if (pixel_at(f.m.screen.pixels, x, y) != pixel_at(before, x, y)) {
          EXPECT_EQ(pixel_at(f.m.screen.pixels, x, y), index) << x << ", " << y;
          p.emplace_back(x, y);
        }
    return p;
  }

  // Without a world window a world coordinate is the pixel offset from the
  // viewport's origin (4, 4); these tests name absolute pixels.
  void draw_between_pixels(int xa, int ya, int xb, int yb, int colour) {
    set_world_window(f.m, no_world_window);
    draw_line(f.m, static_cast<float>(xa - 4), static_cast<float>(ya - 4), xb - 4, yb - 4, colour);
  }

  PictureFixture<> f{region(-2, 2, 1, -2, 2, 1, 1)};
};

TEST_F(LineScreen, SetsThePixelsBetweenTheMappedEnds) {
  struct Case {
    const char* name;
    float x1, y1;
    Extended x2, y2;
    Pixels expected;
  };
  // Just below -1.5 the 32-bit first point rounds to -1.5 itself, which maps on
  // a tie to column 56, while the full-precision second point maps to column 55.
  const Extended just_below_tie = -1.5 - 0x1p-30;  // exact in a double
  const Case cases[] = {
      {"vertical through the centre", 0, -2, 0, 2, column(210, 4, 416)},
      {"same, drawn downward", 0, 2, 0, -2, column(210, 4, 416)},
      {"ends split by rounding", static_cast<float>(just_below_tie), -2, just_below_tie, 2,
       column_55_then_56()},
      {"clipped on the left and right", -3, 0, 3, 0, row(210, 4, 416)},
      {"clipped on the top and bottom", 0, 3, 0, -3, column(210, 4, 416)},
  };
  const Framebuffer before = f.m.screen.pixels;
  for (const Case& c : cases) {
    draw_line(f.m, c.x1, c.y1, c.x2, c.y2, 16);  // only the low four bits count
    EXPECT_EQ(sorted(changed_pixels(before, 0)), sorted(c.expected)) << c.name;
    f.m.screen.pixels = before;
  }
  EXPECT_FALSE(f.m.failure.pending());
}

TEST_F(LineScreen, StepsAlongTheLongerAxisFromEitherEnd) {
  struct Case {
    int xa, ya, xb, yb;
    Pixels expected;
  };
  const Pixels shallow = {{10, 10}, {11, 11}, {12, 11}, {13, 12}, {14, 12}};
  const Pixels steep = column_55_then_56();
  const Case cases[] = {
      {10, 10, 14, 12, shallow}, {14, 12, 10, 10, shallow},    {55, 4, 56, 416, steep},
      {56, 416, 55, 4, steep},   {30, 20, 30, 20, {{30, 20}}}, {20, 30, 25, 30, row(30, 20, 25)},
  };
  const Framebuffer before = f.m.screen.pixels;
  for (const Case& c : cases) {
    draw_between_pixels(c.xa, c.ya, c.xb, c.yb, 0);
    EXPECT_EQ(sorted(changed_pixels(before, 0)), sorted(c.expected))
        << c.xa << "," << c.ya << " - " << c.xb << "," << c.yb;
    f.m.screen.pixels = before;
  }
}

// A clipped line is the pixel line between the ends that clipping computed on
// the float line through the unclipped ends; the moved coordinates round to the
// nearest pixel, ties to even.
TEST_F(LineScreen, ClippedLineRunsBetweenTheEndsMovedOntoTheEdges) {
  struct Case {
    int xa, ya, xb, yb;  // the unclipped ends, at least one outside 4 ... 416
    int xc, yc, xd, yd;  // where clipping puts them
  };
  const Case cases[] = {
      {10, -10, 30, 20, 19, 4, 30, 20},          // top: x = 29 / 1.5
      {-20, 100, 40, 120, 4, 108, 40, 120},      // left, on a slope of 1/3 that is not exact
      {400, 400, 440, 430, 400, 400, 416, 412},  // right, then inside
      {0, 20, 20, 0, 4, 16, 16, 4},              // both ends moved, across a corner
      {10, -9, 20, 11, 16, 4, 20, 11},           // x = 16.5 rounds to 16
      {10, -11, 20, 9, 18, 4, 20, 9},            // x = 17.5 rounds to 18
      {-99, 519, 519, -99, 4, 416, 416, 4},      // the whole diagonal
  };
  const Framebuffer before = f.m.screen.pixels;
  for (const Case& c : cases) {
    PictureFixture reference{region(-2, 2, 1, -2, 2, 1, 1)};
    set_world_window(reference.m, no_world_window);
    draw_line(reference.m, static_cast<float>(c.xc - 4), static_cast<float>(c.yc - 4), c.xd - 4,
              c.yd - 4, 0);
    draw_between_pixels(c.xa, c.ya, c.xb, c.yb, 0);
    EXPECT_TRUE(f.m.screen.pixels == reference.m.screen.pixels)
        << c.xa << "," << c.ya << " - " << c.xb << "," << c.yb;
    f.m.screen.pixels = before;
  }
}

TEST_F(LineScreen, LineOutsideTheViewportDrawsNothingAndIsNoFailure) {
  const Framebuffer before = f.m.screen.pixels;
  draw_line(f.m, 2.5f, -3, 3, 3, 0);   // right of the viewport
  draw_line(f.m, -3, 2.5f, 3, 3, 0);   // above it
  draw_between_pixels(0, 6, 6, 0, 0);  // past the corner: rejected once moved to the left edge
  EXPECT_TRUE(f.m.screen.pixels == before);
  EXPECT_FALSE(f.m.failure.pending());
}

TEST_F(LineScreen, EndBeyondSixteenBitsMakesOverflowPendingAndDrawsNothing) {
  const Framebuffer before = f.m.screen.pixels;
  draw_line(f.m, 1e30f, 0, 0, 0, 0);
  EXPECT_EQ(f.m.failure.code, overflow);
  f.m.failure = {};
  draw_line(f.m, 0, 0, 0, 400, 0);  // 400 units up is row -41000
  EXPECT_EQ(f.m.failure.code, overflow);
  EXPECT_TRUE(f.m.screen.pixels == before);
}

TEST(LineDrawing, DrawingBeforeTheScreenExistsIsRefused) {
  HeadlessPlatform platform;
  Machine m{platform};
  EXPECT_EQ(report_of_end([&] { draw_line(m, 0, 0, 1, 1, 1); }), "Error 5 at pgm-ctr: 113");
}

}  // namespace
}  // namespace mandel16
