#include "render/scan/cell_painting.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/picture_fixture.h"

namespace mandel16 {
namespace {

using test_support::PictureFixture;
using test_support::region;
using test_support::unpainted;

// -2 ... 2 on both axes: 103 pixels per world unit, (0, 0) at pixel (210, 210).
PlotParameters square_region(float NMAX, const Text& LINEPOINT = "P") {
  return region(-2, 2, 4, -2, 2, 4, NMAX, LINEPOINT);
}

// The palette index with which colour_cell paints a count, or `unpainted`.
int colour_of_count(float NMAX, float I) {
  const PlotParameters p = square_region(NMAX);
  PictureFixture f(p);
  colour_cell(f.m, 0, 0, 1, 1, I, p);
  return f.pixel_of(0, 0);
}

TEST(ColourBands, CountsFallIntoSixteenthsOfTheLimit) {
  struct Case {
    float NMAX, I;
    int colour;
  };
  const Case cases[] = {
      {200, 2, 5},
      {200, 12, 5},
      {200, 13, 13},
      {200, 25, 13},
      {200, 26, 1},
      {200, 34, 1},
      {200, 38, 9},
      {200, 160, 6},
      {200, 188, 0},
      {200, 200, 0},
      {20.5f, 21, unpainted},  // above the limit: no band
      {1, 1, 0},               // the only count when no step is taken
      {0.5f, 1, unpainted},
  };
  for (const Case& c : cases)
    EXPECT_EQ(colour_of_count(c.NMAX, c.I), c.colour) << c.NMAX << " " << c.I;
}

TEST(ColourBands, WithSixteenStepsEveryBandHoldsOneCount) {
  const int colour_of_band[] = {5, 13, 1, 9, 2, 10, 15, 14, 11, 3, 7, 8, 6, 12, 4, 0};
  for (int j = 1; j <= 16; ++j) EXPECT_EQ(colour_of_count(16, j), colour_of_band[j - 1]) << j;
}

TEST(PaintCell, OnlyAnExactPPaintsAPoint) {
  struct Case {
    Text LINEPOINT;
    int painted;
  };
  // A cell 1 x 1 wide: a box covers 104 x 104 pixels, both edges included.
  const Case cases[] = {
      {"P", 1}, {"L", 104 * 104}, {"", 104 * 104}, {"p", 104 * 104}, {"PP", 104 * 104}};
  for (const Case& c : cases) {
    PictureFixture f(square_region(200));
    paint_cell(f.m, -1.5, -1.5, 1, 1, 9, c.LINEPOINT);
    EXPECT_EQ(f.painted_pixels(), c.painted) << '"' << c.LINEPOINT << '"';
    EXPECT_EQ(f.pixel_of(-1.5, -1.5), 9);
  }
}

TEST(PaintCell, BoxStartsAtTheFirstCornerRoundedTo32Bits) {
  // This left edge lies just right of the pixel boundary between columns 44
  // and 45 (a 64-bit value would map to 45); rounded to a 32-bit float it lies
  // just left of it and the box starts in column 44.
  const double left_edge = -0x1.9b56fd83ba686p+0;
  PictureFixture f(square_region(200));
  paint_cell(f.m, left_edge + 0.5, 0, 1, 1, 9, "L");
  EXPECT_EQ(pixel_at(f.m.screen.pixels, 44, 210), 9);
  EXPECT_EQ(pixel_at(f.m.screen.pixels, 43, 210), unpainted);
}

// The placer finds a count's band as colour_cell does: whole counts below and
// above those it tables, counts between whole ones, and those of no band;
// with the steps that such a count follows, and with steps it does not.
TEST(PaintCell, PlacedCellsTakeTheBandOfTheirCount) {
  const float NMAX = 4500;
  const PlotParameters p = square_region(NMAX, "L");
  PictureFixture f(p);
  const CellPlacing placing(f.m.screen, p, 1, 1);
  std::vector<CellPlacer::RememberedSpan> kept_rows(placing.kept_rows());
  CellPlacer placer(placing, kept_rows);
  std::vector<float> counts = {0.5f, 1.5f, 2047.5f, 4095.5f, 4096.5f, 0x1p24f, -3};
  for (int count = 1; count <= 4600; ++count) counts.push_back(static_cast<float>(count));
  for (const float I : counts) {
    const int band = band_containing(I, NMAX);
    const std::uint64_t steps_before = I >= 1 ? static_cast<std::uint64_t>(I) - 1 : 0;
    for (const std::uint64_t steps : {steps_before, std::uint64_t{6}, UINT64_MAX}) {
      CellPlacement placement;
      placer.place(CellCentre{0, 0, 0}, I, steps, placement);
      if (band == 0) {
        EXPECT_EQ(placement.kind, CellPlacement::Kind::nothing) << I << " " << steps;
      } else {
        EXPECT_EQ(placement.kind, CellPlacement::Kind::rectangle) << I << " " << steps;
        EXPECT_EQ(placement.index, palette_index(band_palette_index[band - 1]))
            << I << " " << steps;
      }
    }
  }
}

// A placer keeps as many rows' spans as a column of the picture has cells, or
// a few more: a column of more cells shares the places, and its cells land
// where a placer that keeps every row puts them.
TEST(PaintCell, PlacedCellsLandAlikeWithRowsSharingTheirPlaces) {
  for (const char* LINEPOINT : {"L", "P"}) {
    const PlotParameters few_rows = square_region(200, LINEPOINT);
    PlotParameters every_row = few_rows;
    every_row.BRES = 2000;
    PictureFixture f(few_rows);
    const CellPlacing placing(f.m.screen, few_rows, 1, 0.095);
    const CellPlacing full_placing(f.m.screen, every_row, 1, 0.095);
    ASSERT_LT(placing.kept_rows(), 40u);
    std::vector<CellPlacer::RememberedSpan> kept(placing.kept_rows());
    std::vector<CellPlacer::RememberedSpan> full_kept(full_placing.kept_rows());
    CellPlacer placer(placing, kept);
    CellPlacer full_placer(full_placing, full_kept);
    for (const double X : {-1.5, 0.25, 1.75, -1.5}) {
      for (std::size_t row = 0; row < 40; ++row) {
        const CellCentre centre{X, -1.9 + 0.095 * static_cast<double>(row), row};
        CellPlacement placement, full_placement;
        placer.place(centre, 3, 2, placement);
        full_placer.place(centre, 3, 2, full_placement);
        EXPECT_EQ(placement.kind, CellPlacement::Kind::rectangle) << LINEPOINT << " " << row;
        EXPECT_EQ(placement.top_left, full_placement.top_left) << LINEPOINT << " " << row;
        EXPECT_EQ(placement.across, full_placement.across) << LINEPOINT << " " << row;
        EXPECT_EQ(placement.down, full_placement.down) << LINEPOINT << " " << row;
      }
    }
  }
}

// A placer holds only spans that map: a cell whose centre lies off the pixel
// range, along either axis, is left to colour_cell as often as it is asked
// about, and the cells beside it are placed as ever.
TEST(PaintCell, ACentreOffThePixelRangeIsLeftToColourCellEachTime) {
  const PlotParameters p = square_region(200, "L");
  PictureFixture f(p);
  const CellPlacing placing(f.m.screen, p, 1, 1);
  std::vector<CellPlacer::RememberedSpan> kept_rows(placing.kept_rows());
  CellPlacer placer(placing, kept_rows);
  constexpr double off = 1000;
  const struct {
    CellCentre centre;
    CellPlacement::Kind kind;
  } cases[] = {
      {{0, 0, 0}, CellPlacement::Kind::rectangle},   {{off, 0, 0}, CellPlacement::Kind::fallback},
      {{off, 0, 0}, CellPlacement::Kind::fallback},  {{0, 0, 0}, CellPlacement::Kind::rectangle},
      {{0, off, 1}, CellPlacement::Kind::fallback},  {{0, off, 1}, CellPlacement::Kind::fallback},
      {{0, 0.5, 1}, CellPlacement::Kind::rectangle},
  };
  for (const auto& c : cases) {
    CellPlacement placement;
    placer.place(c.centre, 3, 2, placement);
    EXPECT_EQ(placement.kind, c.kind) << c.centre.X << " " << c.centre.Y;
  }
}

// A placed cell's rectangle sets the pixels and counts the units that the
// box fill does, the small boxes that it sets corner by corner included.
TEST(PaintCell, PlacedRectanglesAreFilledAsBoxes) {
  struct Case {
    const char* name;
    std::int16_t left, right, top, bottom;
  };
  const Case cases[] = {
      {"one pixel", 10, 10, 20, 20},    {"two across", 10, 11, 20, 20},
      {"two down", 10, 10, 20, 21},     {"two by two", 10, 11, 20, 21},
      {"three across", 10, 12, 20, 21}, {"three down", 10, 11, 20, 22},
      {"nine by nine", 10, 18, 20, 28}, {"no columns", 11, 10, 20, 21},
      {"no rows", 10, 11, 21, 20},      {"the screen's corner", 638, 639, 478, 479},
  };
  for (const Case& c : cases) {
    const CellPlacement placement{.kind = CellPlacement::Kind::rectangle,
                                  .index = 9,
                                  .across = static_cast<std::int16_t>(c.right - c.left),
                                  .down = static_cast<std::int16_t>(c.bottom - c.top),
                                  .top_left =
                                      static_cast<std::uint32_t>(c.top * screen_width + c.left)};
    Framebuffer filled{};
    Framebuffer placed{};
    EXPECT_EQ(paint_rectangle(placed, placement),
              fill_clipped_pixels(filled, c.left, c.top, c.right, c.bottom, 9))
        << c.name;
    EXPECT_TRUE(placed == filled) << c.name;
  }
}

}  // namespace
}  // namespace mandel16
