// Whole pictures through every kernel, held against the reference kernel cell
// by cell: the count, the steps (the key polls), the overflow site, and without
// the cycle watch the last z as well, all bit for bit.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "render/kernels/kernels.h"
#include "tests/render/kernels/kernel_configs.h"
#include "tests/render/kernels/picture_cells.h"

namespace mandel16::kernels {
namespace {

struct PictureCase {
  const char* name;
  PictureArea area;
  float NMAX;
};

constexpr PictureArea small_whole_set{-2, 1, -1.5, 1.5, 48, 48};

const PictureCase pictures[] = {
    {"whole_set", whole_set, 200},
    // Seahorse valley at a magnification of about 10^6: long, uneven counts.
    {"seahorse_zoom", {-0.7436455, -0.7436440, 0.1318245, 0.1318260, 40, 40}, 3000},
    {"limit_20_5", small_whole_set, 20.5f},
    {"limit_1", small_whole_set, 1},
    {"limit_half", small_whole_set, 0.5f},
    {"limit_not_a_number", small_whole_set, __builtin_nanf("")},
    // R = X2^2 overflows for centres from about 1.8 * 10^19 on; the smaller ones escape at once.
    {"overflow_of_R", {1.0e19, 4.0e19, -1.0e19, 1.0e19, 6, 6}, 200},
    // Centres beyond the float range fail at the first store of X2 or of Y2.
    {"overflow_of_X2", {-1.0e39, 1.0e39, -1, 1, 8, 4}, 200},
    {"overflow_of_Y2", {-1, 1, 5.0e38, 9.0e38, 4, 4}, 200},
    // z stays at float-subnormal sizes, its squares far below them.
    {"float_subnormal_centres", {-3.0e-39, 3.0e-39, -3.0e-44, 3.0e-44, 16, 16}, 100},
    {"double_subnormal_centres", {-1.0e-310, 1.0e-310, -3.0e-320, 3.0e-320, 4, 4}, 50},
};

std::vector<EscapeCell> reference_results(const PictureCase& picture) {
  std::vector<EscapeCell> cells = picture_cells(picture.area);
  iterate_cells(Kernel::reference, cells, {.NMAX = picture.NMAX, .watch_cycles = false});
  return cells;
}

std::uint32_t bits(float value) { return std::bit_cast<std::uint32_t>(value); }

// Compares the results of one cell; the last z only where both kernels
// iterated every step.
void expect_same_cell(const EscapeCell& expected, const EscapeCell& actual, bool compare_z,
                      std::size_t index) {
  SCOPED_TRACE("cell " + std::to_string(index) + " at (" + std::to_string(expected.X) + ", " +
               std::to_string(expected.Y) + ")");
  EXPECT_EQ(actual.status, expected.status);
  EXPECT_EQ(bits(actual.I), bits(expected.I));
  EXPECT_EQ(actual.steps, expected.steps);
  EXPECT_EQ(actual.failure_site, expected.failure_site);
  if (compare_z) {
    EXPECT_EQ(bits(actual.X1), bits(expected.X1));
    EXPECT_EQ(bits(actual.Y1), bits(expected.Y1));
  }
}

void expect_same_cells(const std::vector<EscapeCell>& expected,
                       const std::vector<EscapeCell>& actual, bool compare_z) {
  ASSERT_EQ(actual.size(), expected.size());
  int mismatches = 0;
  for (std::size_t i = 0; i < expected.size() && mismatches < 5; ++i) {
    const bool same = actual[i].status == expected[i].status && actual[i].I == expected[i].I &&
                      actual[i].steps == expected[i].steps &&
                      actual[i].failure_site == expected[i].failure_site &&
                      (!compare_z || (bits(actual[i].X1) == bits(expected[i].X1) &&
                                      bits(actual[i].Y1) == bits(expected[i].Y1)));
    if (!same) {
      ++mismatches;
      expect_same_cell(expected[i], actual[i], compare_z, i);
    }
  }
}

struct KernelPictureTest : testing::TestWithParam<std::tuple<KernelConfig, PictureCase>> {};

TEST_P(KernelPictureTest, SameResultsAsTheReference) {
  const auto& [config, picture] = GetParam();
  const std::vector<EscapeCell> expected = reference_results(picture);
  std::vector<EscapeCell> cells = picture_cells(picture.area);
  iterate_cells(config.kernel, cells,
                {.NMAX = picture.NMAX,
                 .watch_cycles = config.watch_cycles,
                 .method = config.method});
  expect_same_cells(expected, cells, !config.watch_cycles);
}

std::string test_name(const testing::TestParamInfo<KernelPictureTest::ParamType>& info) {
  return config_name(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(Pictures, KernelPictureTest,
                         testing::Combine(testing::ValuesIn(configs_under_test()),
                                          testing::ValuesIn(pictures)),
                         test_name);

struct KernelResumeTest : KernelPictureTest {};

// With a small budget every call leaves the cells exactly where the reference
// leaves them with the same budget, down to the cycle watch.
TEST_P(KernelResumeTest, ResumesCellsWhereTheReferenceDoes) {
  const auto& [config, picture] = GetParam();
  const EscapeRun run{.NMAX = picture.NMAX,
                      .step_budget = 7,
                      .watch_cycles = config.watch_cycles,
                      .method = config.method};
  std::vector<EscapeCell> expected = picture_cells(picture.area);
  std::vector<EscapeCell> cells = expected;
  for (int call = 0; call < 1000; ++call) {
    SCOPED_TRACE("call " + std::to_string(call));
    iterate_cells(Kernel::reference, expected,
                  {.NMAX = picture.NMAX, .step_budget = 7, .watch_cycles = config.watch_cycles});
    const std::vector<EscapeCell> before = cells;
    iterate_cells(config.kernel, cells, run);
    bool any_running = false;
    for (std::size_t i = 0; i < cells.size(); ++i) {
      // Only a cycle found settles a cell with more steps than it takes.
      if (!config.watch_cycles || cells[i].status == CellStatus::running) {
        ASSERT_LE(cells[i].steps - before[i].steps, 7u) << "cell " << i;
      }
      any_running |= cells[i].status == CellStatus::running;
    }
    expect_same_cells(expected, cells, true);
    if (HasFailure() || !any_running) break;
  }
  const std::vector<EscapeCell> one_call = reference_results(picture);
  expect_same_cells(one_call, cells, !config.watch_cycles);
}

const PictureCase resumable_pictures[] = {pictures[1],
                                          {"small_whole_set", small_whole_set, 200},
                                          pictures[2],
                                          pictures[6]};

INSTANTIATE_TEST_SUITE_P(Pictures, KernelResumeTest,
                         testing::Combine(testing::ValuesIn(configs_under_test()),
                                          testing::ValuesIn(resumable_pictures)),
                         test_name);

// The counts the scan gives for some centres with NMAX = 200, and the steps,
// one fewer.
TEST(KernelCounts, KnownCentres) {
  struct Case {
    double X, Y;
    float count;
  };
  const Case cases[] = {{0, 0, 200},   {1, 0, 3},        {-2, 0, 2},         {2, 0, 2},
                        {0.5, 0.5, 6}, {-0.75, 0.1, 34}, {0.2821, 0.01, 160}};
  for (const KernelConfig& config : configs_under_test()) {
    SCOPED_TRACE(config_name(config));
    std::vector<EscapeCell> cells;
    for (const Case& c : cases) cells.push_back({.X = c.X, .Y = c.Y});
    iterate_cells(config.kernel, cells,
                  {.NMAX = 200, .watch_cycles = config.watch_cycles, .method = config.method});
    for (std::size_t i = 0; i < cells.size(); ++i) {
      EXPECT_EQ(cells[i].status, CellStatus::finished) << i;
      EXPECT_EQ(cells[i].I, cases[i].count) << i;
      EXPECT_EQ(cells[i].steps, static_cast<std::uint64_t>(cases[i].count) - 1) << i;
    }
  }
}

}  // namespace
}  // namespace mandel16::kernels
