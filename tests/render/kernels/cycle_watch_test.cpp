// The cycle watch: a z that repeats exactly never escapes, so the cell's count
// is known at once. Counts and steps are the same with and without it; cells
// whose limit no count reaches are reported endless.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <complex>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "render/kernels/kernels.h"
#include "render/kernels/private/cardioid_trap.h"
#include "render/kernels/private/cell_progress.h"
#include "tests/render/kernels/kernel_configs.h"
#include "tests/render/kernels/picture_cells.h"
#include "tests/render/kernels/single_steps.h"

namespace mandel16::kernels {
namespace {

constexpr float largest_count = 16777216.0f;  // 2^24: the count stops there

std::vector<EscapeCell> cells_at(std::initializer_list<std::pair<double, double>> centres) {
  std::vector<EscapeCell> cells;
  for (const auto& [X, Y] : centres) cells.push_back({.X = X, .Y = Y});
  return cells;
}

std::vector<KernelConfig> watching_configs() {
  std::vector<KernelConfig> configs;
  for (const KernelConfig& config : configs_under_test())
    if (config.watch_cycles) configs.push_back(config);
  return configs;
}

// Iterates the cells of `area` in one call of each watching config, which
// is to finish them with the counts and steps of iterating to the limit
// without the watch; returns those.
std::vector<EscapeCell> expect_unwatched_results(const PictureArea& area, float NMAX,
                                                 std::uint64_t step_budget) {
  std::vector<EscapeCell> expected = picture_cells(area);
  iterate_cells(fastest_kernel(), expected, {.NMAX = NMAX, .watch_cycles = false});
  for (const KernelConfig& config : watching_configs()) {
    SCOPED_TRACE(config_name(config));
    std::vector<EscapeCell> cells = picture_cells(area);
    iterate_cells(
        config.kernel, cells,
        {.NMAX = NMAX, .step_budget = step_budget, .watch_cycles = true, .method = config.method});
    for (std::size_t i = 0; i < cells.size(); ++i) {
      EXPECT_EQ(cells[i].status, CellStatus::finished) << i;
      EXPECT_EQ(cells[i].I, expected[i].I) << i;
      EXPECT_EQ(cells[i].steps, expected[i].steps) << i;
    }
  }
  return expected;
}

// A corner of the square inside the cardioid, where orbits take thousands of
// steps to settle on their cycle: each cell settles within half the limit.
TEST(CycleWatch, SameCountsAndStepsAsIteratingToTheLimit) {
  constexpr float NMAX = 30000;
  for (const EscapeCell& cell :
       expect_unwatched_results({-0.7405, -0.73995, 0.0995, 0.10005, 12, 12}, NMAX, 15000))
    EXPECT_EQ(cell.I, NMAX);
}

// The seahorse valley, where the cells inside lie near the main cardioid's
// edge: the trap holds late or never, and the saves come when it is
// expected to hold, or start again late (beyond 2^14 steps) where it cannot.
TEST(CycleWatch, NearTheCardioidsEdgeSameCountsAndStepsAsIteratingToTheLimit) {
  expect_unwatched_results({-0.75, -0.74, 0.105, 0.115, 12, 12}, 20000, UINT64_MAX);
}

// Calls of 300 steps over enough cells for the vector kernels' unwatched
// lanes: in most calls some cells start to compare z with a saved point
// (after 256 steps outside the main cardioid, 2^14 inside it), and take the
// rest of the call's steps watched. Each call leaves every cell where the
// reference leaves it, z and the watch's saves too.
TEST(CycleWatch, CellsThatStartToCompareWithinACallEndItWhereTheReferenceDoes) {
  const std::vector<EscapeCell> fresh = picture_cells({-0.75, -0.74, 0.105, 0.115, 24, 24});
  const EscapeRun reference_run{.NMAX = 20000, .step_budget = 300, .watch_cycles = true};
  for (const KernelConfig& config : watching_configs()) {
    SCOPED_TRACE(config_name(config));
    std::vector<EscapeCell> expected = fresh, cells = fresh;
    EscapeRun run = reference_run;
    run.method = config.method;
    for (int call = 0; call < 70; ++call) {
      iterate_cells(Kernel::reference, expected, reference_run);
      iterate_cells(config.kernel, cells, run);
      for (std::size_t i = 0; i < cells.size(); ++i) {
        ASSERT_EQ(cells[i].status, expected[i].status) << "call " << call << " cell " << i;
        ASSERT_EQ(cells[i].steps, expected[i].steps) << "call " << call << " cell " << i;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(cells[i].X1),
                  std::bit_cast<std::uint32_t>(expected[i].X1))
            << "call " << call << " cell " << i;
        ASSERT_EQ(cells[i].saved_at, expected[i].saved_at) << "call " << call << " cell " << i;
      }
    }
    for (const EscapeCell& cell : cells) EXPECT_NE(cell.status, CellStatus::running);
  }
}

// Just inside the main cardioid, c = w - w^2 with |w| a little below 1/2:
// where the trap holds late, where it holds only after its guess, and where
// it cannot hold, z still repeats in the end.
TEST(CycleWatch, CellsNearTheCardioidsEdgeBeyondEveryCountAreEndless) {
  std::vector<std::pair<double, double>> centres;
  for (const double size : {0.4995, 0.4997, 0.4999}) {
    const std::complex<double> w = std::polar(size, 2 * std::numbers::pi * 3.5 / 64);
    const std::complex<double> c = w - w * w;
    centres.emplace_back(c.real(), c.imag());
  }
  for (const KernelConfig& config : watching_configs()) {
    SCOPED_TRACE(config_name(config));
    std::vector<EscapeCell> cells;
    for (const auto& [X, Y] : centres) cells.push_back(fresh_cell(X, Y));
    iterate_cells(config.kernel, cells,
                  {.NMAX = 3.0e7f, .watch_cycles = true, .method = config.method});
    for (const EscapeCell& cell : cells) {
      EXPECT_EQ(cell.status, CellStatus::endless) << cell.X << ", " << cell.Y;
      EXPECT_EQ(cell.I, largest_count);
    }
  }
}

// 0 is a fixed point at c = 0, -1 a cycle of two at c = -1; the others settle
// on cycles after some steps.
const std::initializer_list<std::pair<double, double>> cycling_centres = {
    {0, 0}, {-1, 0}, {-0.1, 0.1}, {-1.3, 0}, {-0.12, 0.75}};

TEST(CycleWatch, CellsBeyondEveryCountAreEndless) {
  for (const KernelConfig& config : watching_configs()) {
    SCOPED_TRACE(config_name(config));
    std::vector<EscapeCell> cells = cells_at(cycling_centres);
    iterate_cells(config.kernel, cells,
                  {.NMAX = 3.0e7f, .watch_cycles = true, .method = config.method});
    for (const EscapeCell& cell : cells) {
      EXPECT_EQ(cell.status, CellStatus::endless) << cell.X << ", " << cell.Y;
      EXPECT_EQ(cell.I, largest_count);
    }
  }
}

// Without the watch those cells run as far as each call's budget takes them.
TEST(CycleWatch, WithoutItCellsBeyondEveryCountRunOnCallAfterCall) {
  for (const KernelConfig& config : configs_under_test()) {
    if (config.watch_cycles) continue;
    SCOPED_TRACE(config_name(config));
    std::vector<EscapeCell> cells = cells_at(cycling_centres);
    const EscapeRun run{.NMAX = 3.0e7f,
                        .step_budget = 10000,
                        .watch_cycles = false,
                        .method = config.method};
    for (int call = 1; call <= 3; ++call) {
      iterate_cells(config.kernel, cells, run);
      for (const EscapeCell& cell : cells) {
        EXPECT_EQ(cell.status, CellStatus::running);
        EXPECT_EQ(cell.steps, 10000u * call);
        EXPECT_EQ(cell.I, 10000.0f * call + 1);
      }
    }
  }
}

// The largest limit that a count reaches, 2^24: the reference iterates all
// the way at the cycle of two of c = -1, and the count stops at the limit.
TEST(CycleWatch, LimitOfTheLargestCount) {
  std::vector<EscapeCell> expected = cells_at({{-1, 0}});
  iterate_cells(Kernel::reference, expected, {.NMAX = largest_count, .watch_cycles = false});
  EXPECT_EQ(expected[0].I, largest_count);
  EXPECT_EQ(expected[0].steps, 16777215u);
  for (const KernelConfig& config : watching_configs()) {
    SCOPED_TRACE(config_name(config));
    std::vector<EscapeCell> cells = cells_at({{0, 0}, {-1, 0}, {-0.74, 0.1}});
    iterate_cells(config.kernel, cells,
                  {.NMAX = largest_count, .watch_cycles = true, .method = config.method});
    for (const EscapeCell& cell : cells) {
      EXPECT_EQ(cell.status, CellStatus::finished);
      EXPECT_EQ(cell.I, expected[0].I);
      EXPECT_EQ(cell.steps, expected[0].steps);
    }
  }
}

// The attracting fixed point of z^2 + c, rounded to floats.
std::pair<float, float> fixed_point(double X, double Y) {
  const std::complex<double> w = (1.0 - std::sqrt(1.0 - 4.0 * std::complex<double>(X, Y))) / 2.0;
  return {static_cast<float>(w.real()), static_cast<float>(w.imag())};
}

TEST(NeverEscapes, OnlyCloseToAnAttractingFixedPoint) {
  struct Case {
    double X, Y;
    bool at_fixed_point;  // else z = 0
    bool never_escapes;
  };
  const Case cases[] = {
      {-0.74, 0.1, true, true},    // near the cusp: attracting, slowly
      {-0.74, 0.1, false, false},  // far from it still
      {0.1, 0.2, false, true},     // strongly attracting: even 0 is close enough
      {0.2499, 0, true, true},     // just inside the cusp
      {0.2501, 0, true, false},    // just outside: z drifts off in some 300 steps
      {-0.76, 0, true, false},     // the fixed point repels in the bulb of period 2
      {-1, 0, false, false},       // a cycle of two, no fixed point to trap z
      {3, 0, true, false},
  };
  for (const Case& c : cases) {
    const auto [X1, Y1] = c.at_fixed_point ? fixed_point(c.X, c.Y) : std::pair<float, float>{0, 0};
    EXPECT_EQ(never_escapes(c.X, c.Y, X1, Y1), c.never_escapes) << c.X << ", " << c.Y;
  }
}

// All around the main cardioid, c = w - w^2 for a fixed point w (the other is
// 1 - w): just inside (the smaller of |2w|, |2 - 2w| below 1) z at the fixed
// point is trapped, just outside it is not. So the quick test that turns
// centres away before the proof follows the cardioid's edge.
TEST(NeverEscapes, AllAroundTheMainCardioid) {
  for (const double size : {0.495, 0.505}) {
    for (int k = 0; k < 64; ++k) {
      const std::complex<double> w = std::polar(size, 2 * std::numbers::pi * (k + 0.5) / 64);
      const std::complex<double> c = w - w * w;
      const auto [X1, Y1] = fixed_point(c.real(), c.imag());
      const bool inside = std::min(std::abs(w), std::abs(1.0 - w)) < 0.5;
      EXPECT_EQ(never_escapes(c.real(), c.imag(), X1, Y1), inside) << c;
    }
  }
}

// Where the proof's bounds could slip: at the cusp and near the edge, where
// the gap is down to the size of the roundings; z near the edge of the disk
// around the fixed point, or beyond the repelling one, where orbits escape;
// and inputs at the ends of the float range.
TEST(NeverEscapes, AtTheLimitsOfTheProof) {
  const auto near_fixed_point = [](double X, double Y, std::complex<double> offset) {
    const auto [X1, Y1] = fixed_point(X, Y);
    return std::complex<float>(std::complex<double>(X1, Y1) + offset);
  };
  const float huge = 3e38f, tiny = 1e-40f;  // a subnormal float
  const double subnormal = 1e-310, infinity = std::numeric_limits<double>::infinity(),
               nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    double X, Y;
    std::complex<float> z;
    bool never_escapes;
  };
  const Case cases[] = {
      {"the cusp, an indifferent fixed point", 0.25, 0, {0.5f, 0}, false},
      {"a gap of 2e-3 below the cusp", 0.25 - 1e-6, 0, near_fixed_point(0.25 - 1e-6, 0, 0), true},
      {"a gap of 2e-4, too narrow for the roundings", 0.25 - 1e-8, 0,
       near_fixed_point(0.25 - 1e-8, 0, 0), false},
      {"0.8 of a gap of 2.4e-3 from w", -0.74, 0.1, near_fixed_point(-0.74, 0.1, {0, 0.002}), true},
      {"0.98 of it, leaving no room for the roundings", -0.74, 0.1,
       near_fixed_point(-0.74, 0.1, {0, 0.00238}), false},
      {"z within the disk |z| < 1/2 of c = 0", 0, 0, {0.49f, 0}, true},
      {"z beyond |z| = 1 at c = 0, escaping", 0, 0, {0, 1.01f}, false},
      {"z between both fixed points", 0.2, 0, {0.6f, 0}, true},
      {"z beyond the repelling fixed point, escaping", 0.2, 0, {0.8f, 0}, false},
      {"a subnormal c", subnormal, -subnormal, {0, 0}, true},
      {"a subnormal c and z", subnormal, -subnormal, {tiny, -tiny}, true},
      {"a huge z", 0, 0, {huge, 0}, false},
      {"a huge z in both parts", 0, 0, {-huge, huge}, false},
      {"an infinite z", 0, 0, {static_cast<float>(infinity), 0}, false},
      {"z not a number", 0, 0, {static_cast<float>(nan), 0}, false},
      {"a huge c", 1e300, 1e300, {0, 0}, false},
      {"an infinite c", -infinity, 0, {0, 0}, false},
      {"c not a number", nan, 0, {0, 0}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(never_escapes(c.X, c.Y, c.z.real(), c.z.imag()), c.never_escapes) << c.name;
}

// Near the edge the roundings decide: z at the fixed point is trapped where
// the gap 1 - 2|w| is 1e-3, not where it is 2e-4, all around.
TEST(NeverEscapes, NearTheEdgeOnlyWhereTheGapExceedsTheRounding) {
  for (const auto& [size, trapped] : {std::pair{0.4995, true}, std::pair{0.4999, false}}) {
    for (int k = 0; k < 64; ++k) {
      const std::complex<double> w = std::polar(size, 2 * std::numbers::pi * (k + 0.5) / 64);
      const std::complex<double> c = w - w * w;
      const auto [X1, Y1] = fixed_point(c.real(), c.imag());
      EXPECT_EQ(never_escapes(c.real(), c.imag(), X1, Y1), trapped) << c;
    }
  }
}

// The guess of when the trap holds, from z = 0 and after 16 steps, against
// the first step at which it does; none where it cannot hold.
TEST(NeverEscapes, ExpectedStepsToTrapComeCloseToTheFirstTrappedStep) {
  const auto inside_edge = [](double size, double turn) {
    const std::complex<double> w = std::polar(size, 2 * std::numbers::pi * turn);
    return w - w * w;
  };
  struct Case {
    const char* name;
    std::complex<double> c;
    bool trapped;
  };
  const Case cases[] = {
      {"near the cusp", {-0.74, 0.1}, true},
      {"near the edge, a gap of 2e-3", inside_edge(0.499, 0.32), true},
      {"nearer, a gap of 2e-4, too narrow for the roundings", inside_edge(0.4999, 0.63), false},
      {"just beyond the cusp", {0.26, 0}, false},
      {"in the bulb of period 2", {-1, 0.1}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double X = c.c.real(), Y = c.c.imag();
    StepInput in{0, 0, X, Y};
    StepOutput out;
    std::uint64_t guess = 0;
    for (int step = 1; step <= 20000; ++step) {
      compute_steps(Kernel::reference, StepMethod::emulated, {&in, 1}, {&out, 1});
      ASSERT_FALSE(out.escapes) << step;
      in.X1 = out.X2;
      in.Y1 = out.Y2;
      if (step == 16) {
        guess = expected_steps_to_trap(X, Y, in.X1, in.Y1);
        ASSERT_EQ(guess == never_trapped, !c.trapped);
        if (!c.trapped) break;
      } else if (step > 16 && never_escapes(X, Y, in.X1, in.Y1)) {
        EXPECT_NEAR((step - 16.0) / static_cast<double>(guess), 1, 0.25) << step;
        break;
      }
      ASSERT_LT(step, 20000) << "never trapped";
    }
  }
}

// Wherever z is found trapped along an orbit, the orbit stays inside for
// many more steps.
TEST(NeverEscapes, TrappedOrbitsStayInside) {
  std::mt19937_64 random(11);
  std::uniform_real_distribution<double> real(-0.8, 0.3), imaginary(-0.7, 0.7);
  int trapped = 0;
  for (int orbit = 0; orbit < 300; ++orbit) {
    const double X = real(random), Y = imaginary(random);
    StepInput in{0, 0, X, Y};
    StepOutput out;
    bool seen_trapped = false;
    for (int step = 0; step < 20000; ++step) {
      compute_steps(Kernel::reference, StepMethod::emulated, {&in, 1}, {&out, 1});
      ASSERT_FALSE(seen_trapped && (out.escapes || out.failure_site != 0))
          << X << ", " << Y << " step " << step;
      if (out.escapes) break;
      in.X1 = out.X2;
      in.Y1 = out.Y2;
      if (!seen_trapped && step % 64 == 0 && never_escapes(X, Y, in.X1, in.Y1)) {
        seen_trapped = true;
        ++trapped;
      }
    }
  }
  EXPECT_GT(trapped, 50);
}

}  // namespace
}  // namespace mandel16::kernels
