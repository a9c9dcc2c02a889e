#include "render/grid_overlay.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/picture_fixture.h"

namespace mandel16 {
namespace {

using test_support::PictureFixture;
using test_support::region;
using test_support::report_of_end;

// The grid lines that cross row y (vertical lines) or column x (horizontal
// lines), read off the viewport: the pixels in index 0.
std::vector<int> black_columns_on_row(const Machine& m, int y) {
  std::vector<int> columns;
  for (int x = picture_area.left; x <= picture_area.right; ++x)
    if (pixel_at(m.screen.pixels, x, y) == 0) columns.push_back(x);
  return columns;
}

std::vector<int> black_rows_on_column(const Machine& m, int x) {
  std::vector<int> rows;
  for (int y = picture_area.top; y <= picture_area.bottom; ++y)
    if (pixel_at(m.screen.pixels, x, y) == 0) rows.push_back(y);
  return rows;
}

TEST(GridOverlay, LinesLieAtEveryEighthThatTheSumsReach) {
  struct Case {
    const char* name;
    double A1, A2, B1, B2;
    std::vector<int> columns, rows;
  };
  // B from -1 to 1 puts the horizontal lines 51.5 pixels apart (ties to even).
  const std::vector<int> nine_rows = {4, 56, 107, 158, 210, 262, 313, 364, 416};
  const std::vector<int> nine_columns = {4, 55, 107, 158, 210, 261, 313, 364, 416};
  const Case cases[] = {
      // Lines at -2, -1.625, ... 1: every sum lands exactly.
      {"-2 to 1", -2, 1, -1, 1, nine_columns, nine_rows},
      // The ninth sum comes out just above 0.2: the last line is near 0.1875.
      {"0.1 to 0.2", 0.1, 0.2, -1, 1, {4, 55, 107, 158, 210, 261, 313, 364}, nine_rows},
      // Downward, the ninth sum falls just short of 0: the last line is near 0.0375.
      {"0.3 down to 0", 0.3, 0, -1, 1, {55, 107, 158, 210, 261, 313, 364, 416}, nine_rows},
      {"both reversed", 1, -2, 1, -1, nine_columns, nine_rows},
  };
  for (const Case& c : cases) {
    const PlotParameters p = region(c.A1, c.A2, 1, c.B1, c.B2, 1, 1);
    PictureFixture f{p};
    draw_grid(f.m, p);
    // Row 30 and column 30 lie between the first two grid lines of either kind.
    EXPECT_EQ(black_columns_on_row(f.m, 30), c.columns) << c.name;
    EXPECT_EQ(black_rows_on_column(f.m, 30), c.rows) << c.name;
  }
}

TEST(GridOverlay, GridLinesAreSolidAndStayInsideTheViewport) {
  const PlotParameters p = region(-2, 1, 1, -1, 1, 1, 1);
  PictureFixture f{p};
  draw_grid(f.m, p);
  // Nine full columns and nine full rows, less the 81 crossings counted twice.
  EXPECT_EQ(f.painted_pixels(), 9 * 413 + 9 * 413 - 81);
  EXPECT_EQ(pixel_at(f.m.screen.pixels, 3, 210), 11);
  EXPECT_EQ(pixel_at(f.m.screen.pixels, 210, 417), 11);
}

TEST(GridOverlay, FirstPointOfAVerticalLineIsRoundedTo32Bits) {
  // Just below -1.5 the first point rounds to -1.5, which maps on a tie to
  // column 56; the full-precision second point at the top maps to column 55.
  const PlotParameters p = region(-1.5 - 0x1p-30, 2, 1, -2, 2, 1, 1);
  PictureFixture f{region(-2, 2, 1, -2, 2, 1, 1)};
  draw_grid(f.m, p);
  const auto at = [&](int x, int y) { return pixel_at(f.m.screen.pixels, x, y); };
  EXPECT_TRUE(at(55, 30) == 0 && at(56, 30) != 0);    // near the top
  EXPECT_TRUE(at(56, 390) == 0 && at(55, 390) != 0);  // near the bottom
}

TEST(GridOverlay, LineBeyondSixteenBitsIsReportedAfterThatLine) {
  struct Case {
    double A1, A2;
    const char* report;
  };
  // The window stays on -2 ... 2, so a bound of a million maps far off the screen.
  const Case cases[] = {
      {-1e6, 1, "Error 6 at pgm-ctr: 980"},  // the first vertical line
      {-2, 1e6, "Error 6 at pgm-ctr: 992"},  // the first horizontal line, after a good vertical
  };
  for (const Case& c : cases) {
    PictureFixture f{region(-2, 2, 1, -2, 2, 1, 1)};
    EXPECT_EQ(report_of_end([&] { draw_grid(f.m, region(c.A1, c.A2, 1, -1, 1, 1, 1)); }), c.report);
  }
}

}  // namespace
}  // namespace mandel16
