#include "render/scan/region_scan.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

#include "core/key.h"
#include "platform/headless_platform.h"
#include "render/scan/sequential_scan.h"
#include "screen/machine.h"
#include "tests/support/picture_fixture.h"

namespace mandel16 {
namespace {

using test_support::PictureFixture;
using test_support::region;
using test_support::report_of_end;
using test_support::unpainted;

// The program's scan, with workers of its own.
void scan(Machine& m, const PlotParameters& p) {
  WorkerTeam workers(3);
  scan_region(m, p, workers);
}

TEST(RegionScan, VisitsTheCellsColumnByColumnFromTheFirstBounds) {
  using Centres = std::vector<std::pair<double, double>>;
  struct Case {
    PlotParameters p;
    Centres centres;
  };
  const Case cases[] = {
      {region(-2, 1, 2, -1.5, 1.5, 2, 200),
       {{-1.25, -0.75}, {-1.25, 0.75}, {0.25, -0.75}, {0.25, 0.75}}},
      {region(1, -2, -3, 1.5, -1.5, -2, 200),
       {{0.5, 0.75}, {0.5, -0.75}, {-0.5, 0.75}, {-0.5, -0.75}, {-1.5, 0.75}, {-1.5, -0.75}}},
  };
  for (const Case& c : cases) {
    HeadlessPlatform platform;
    Machine m(platform);
    Centres visited;
    CellCentres centres(m, c.p);
    while (const std::optional<CellCentre> centre = centres.next())
      visited.emplace_back(centre->X, centre->Y);
    EXPECT_EQ(visited, c.centres) << c.p.A1 << " .. " << c.p.A2;
  }
}

// The later columns take the first column's Y values instead of summing them
// again: the centres are those of the two nested loops written out, and so
// are the cells' places in their columns.
TEST(RegionScan, LaterColumnsRepeatTheSumsOfTheFirst) {
  const PlotParameters cases[] = {
      region(-2, 1, 412, -1.5, 1.5, 412, 200),
      region(-2, 1, 3, 1.5, -1.5, 3, 200),  // every column empty
      // Columns longer than the first column that is kept.
      region(-2, 1, 3, -1.5, 1.5, 70000, 200),
  };
  for (const PlotParameters& p : cases) {
    HeadlessPlatform platform;
    Machine m(platform);
    CellCentres centres(m, p);
    const auto half = [](double size) { return static_cast<Extended>(size) / 2; };
    PendingFailure failure;
    std::size_t cells = 0;
    for (SteppedLoop x(failure, p.A1 + half(centres.PA()), p.A2 - half(centres.PA()), centres.PA(),
                       scan_x_loop_sites);
         x.runs(); x.advance()) {
      std::size_t row = 0;
      for (SteppedLoop y(failure, p.B1 + half(centres.PB()), p.B2 - half(centres.PB()),
                         centres.PB(), scan_y_loop_sites);
           y.runs(); y.advance(), ++row, ++cells) {
        const std::optional<CellCentre> centre = centres.next();
        ASSERT_TRUE(centre) << cells;
        ASSERT_EQ(centre->X, x.value()) << cells;
        ASSERT_EQ(centre->Y, y.value()) << cells;
        ASSERT_EQ(centre->row, row) << cells;
      }
    }
    EXPECT_FALSE(centres.next()) << cells;
  }
}

// One row of cells at Y = 1.5, where every centre escapes within a few steps
// and is painted in a colour other than black.
TEST(RegionScan, ColumnsFollowTheRepeatedSumOfTheCellWidth) {
  struct Case {
    double A1, A2;
    float ARES;
    int columns;
    std::vector<double> painted, left_alone;
  };
  const Case cases[] = {
      {-2, 1, 3, 3, {-1.5, -0.5, 0.5}, {-1}},
      // The sum that would be the 100th centre comes out just above the limit
      // 0.985: a strip one cell wide at A2 stays unpainted.
      {-2, 1, 100, 99, {-1.985, 0.955}, {0.985}},
      {-2, 2, 400, 399, {}, {}},
      {-2, 1, 200, 200, {-1.9925, 0.9925}, {}},
      {1, -2, 3, 0, {}, {}},   // the start lies past the limit
      {-2, 1, -3, 0, {}, {}},  // a negative width tests V >= limit
      {1, -2, -3, 3, {0.5, -0.5, -1.5}, {}},
      {-2, 1, 0.5f, 0, {}, {}},
  };
  for (const Case& c : cases) {
    const PlotParameters p = region(c.A1, c.A2, c.ARES, 1, 2, 1, 200, "P");
    PictureFixture f(p);
    scan(f.m, p);
    EXPECT_EQ(f.painted_pixels(), c.columns) << c.A1 << " .. " << c.A2 << " in " << c.ARES;
    for (double X : c.painted) EXPECT_NE(f.pixel_of(X, 1.5), unpainted) << X;
    for (double X : c.left_alone) EXPECT_EQ(f.pixel_of(X, 1.5), unpainted) << X;
  }
}

TEST(RegionScan, ReversedImaginaryBoundsLeaveEveryColumnEmpty) {
  const PlotParameters p = region(-2, 1, 3, 1, -1, 3, 200);
  PictureFixture f(p);
  scan(f.m, p);
  EXPECT_EQ(f.painted_pixels(), 0);
}

TEST(RegionScan, BoxesTileThePictureWhilePointsLeaveTheFillBetween) {
  struct Case {
    Text LINEPOINT;
    int painted;
  };
  const Case cases[] = {{"L", 413 * 413}, {"", 413 * 413}, {"P", 12 * 12}};
  for (const Case& c : cases) {
    const PlotParameters p = region(-2, 1, 12, -1.5, 1.5, 12, 200, c.LINEPOINT);
    PictureFixture f(p);
    scan(f.m, p);
    EXPECT_EQ(f.painted_pixels(), c.painted) << '"' << c.LINEPOINT << '"';
    EXPECT_EQ(f.pixel_of(-0.125, 0.125), 0);  // inside the set: black
    EXPECT_EQ(f.pixel_of(-1.875, 1.375), 5);  // escapes at once
  }
}

TEST(RegionScan, LimitOfOnePaintsEverythingBlackAndBelowOneNothing) {
  struct Case {
    float NMAX;
    int painted;
  };
  const Case cases[] = {{1, 413 * 413}, {0.5f, 0}};
  for (const Case& c : cases) {
    const PlotParameters p = region(-2, 1, 12, -1.5, 1.5, 12, c.NMAX);
    PictureFixture f(p);
    scan(f.m, p);
    EXPECT_EQ(f.painted_pixels(), c.painted) << c.NMAX;
    if (c.painted) {
      EXPECT_EQ(f.pixel_of(0.875, -1.375), 0);
    }
  }
}

TEST(RegionScan, ZeroCellCountsAreDivisionsByZeroBeforeAnyCell) {
  struct Case {
    float ARES, BRES;
    const char* report;
  };
  const Case cases[] = {{0, 3, "Error 11 at pgm-ctr: 428"}, {3, 0, "Error 11 at pgm-ctr: 452"}};
  for (const Case& c : cases) {
    const PlotParameters p = region(-2, 1, c.ARES, -1.5, 1.5, c.BRES, 200);
    PictureFixture f(p);
    EXPECT_EQ(report_of_end([&] { scan(f.m, p); }), c.report);
    EXPECT_EQ(f.painted_pixels(), 0);
  }
}

TEST(RegionScan, OverflowAtACellCentreEndsTheScan) {
  // One cell, centred on 2^64 + 0i: its squared magnitude exceeds the 32-bit range.
  const PlotParameters p = region(0x1p64 - 0x1p50, 0x1p64 + 0x1p50, 1, -1, 1, 1, 200);
  PictureFixture f(p);
  EXPECT_EQ(report_of_end([&] { scan(f.m, p); }), "Error 6 at pgm-ctr: 781");
}

// Two cells, (2, -0.5) and (2, 0.5), each escaping after one step.
TEST(RegionScan, EscEndsTheScanNormallyAndLeavesTheCellInProgressUnpainted) {
  const PlotParameters p = region(1, 3, 1, -1, 1, 2, 200);
  PictureFixture f(p);
  f.m.keys = {{'a', 30}, {key_esc, 1}, {'b', 48}};
  EXPECT_EQ(report_of_end([&] { scan(f.m, p); }), "");
  EXPECT_EQ(f.pixel_of(2, -0.5), 5);
  EXPECT_EQ(f.pixel_of(2, 0.5), unpainted);
  ASSERT_EQ(f.m.keys.size(), 1u);
  EXPECT_EQ(f.m.keys.front().code, 'b');
}

// Without steps the scan leaves the keys to the next prompt, Esc among them.
TEST(RegionScan, LimitOfOneOrLessTakesNoKey) {
  for (const float NMAX : {1.0f, 0.5f, 0.0f, -3.0f}) {
    const PlotParameters p = region(1, 3, 1, -1, 1, 2, NMAX);
    PictureFixture f(p);
    f.m.keys = {{'a', 30}, {key_esc, 1}, {'b', 48}};
    scan(f.m, p);
    EXPECT_EQ(f.m.keys.size(), 3u) << NMAX;
    EXPECT_EQ(f.pixel_of(2, 0.5), NMAX == 1 ? 0 : unpainted) << NMAX;
  }
}

// A cell height too small to move Y makes the first column endless. Once a
// step has been seen to leave Y where it was, each cell takes one key, so Esc
// ends such a scan even without steps: here at the fourth cell, the first
// being visited before any step.
TEST(RegionScan, EscEndsAScanWithoutStepsOnceItCannotEnd) {
  const PlotParameters p = region(-2, 1, 3, 1, 1 + 0x1p-40, 1e30f, 1);
  PictureFixture f(region(-2, 1, 3, -1.5, 1.5, 3, 1));  // the bounds are equal as 32-bit floats
  f.m.keys = {{'a', 30}, {'b', 48}, {key_esc, 1}, {'c', 46}};
  EXPECT_EQ(report_of_end([&] { scan(f.m, p); }), "");
  ASSERT_EQ(f.m.keys.size(), 1u);
  EXPECT_EQ(f.m.keys.front().code, 'c');
}

TEST(RegionScan, KeysOtherThanEscAreConsumed) {
  const PlotParameters p = region(1, 3, 1, -1, 1, 2, 200);
  PictureFixture f(p);
  f.m.keys = {{'a', 30}, {'b', 48}, {'c', 46}};
  scan(f.m, p);
  EXPECT_EQ(f.m.keys.size(), 1u);  // one key per step, two steps in all
  EXPECT_EQ(f.painted_pixels(), 413 * 413);
}

// A window whose close button is pressed after a few refreshes.
class WindowClosedLater : public HeadlessPlatform {
 public:
  bool refresh(const Framebuffer& pixels, KeyQueue& keys) override {
    return HeadlessPlatform::refresh(pixels, keys) && refreshes() < 3;
  }
};

// Scans that never end, where nothing takes the keys: the window's close
// button still ends them.
TEST(RegionScan, EndlessScanStillEndsWhenTheWindowCloses) {
  const PlotParameters cases[] = {
      // No cell in any column (B1 beyond B2), and a cell width too small to move X.
      region(1, 1 + 0x1p-40, 1e30f, 1, -1, 4, 200),
      // An endless first column, with no steps and no keys queued.
      region(1, 1.5, 1, -1, -1 + 0x1p-40, 1e30f, 1),
  };
  for (const PlotParameters& p : cases) {
    PictureFixture<WindowClosedLater> f(region(1, 1.5, 1, -1, 1, 1, 1));
    EXPECT_EQ(report_of_end([&] { scan(f.m, p); }), "") << p.NMAX;
  }
}

}  // namespace
}  // namespace mandel16
