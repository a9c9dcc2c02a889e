// The vector loops built without fused multiply-adds count exactly the plain
// loop's steps at every cell, whichever lanes the cells fall to and however
// many threads share the columns.

#include "bench/peers/vector_escape_loop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "bench/plain_double_loop.h"

namespace mandel16 {
namespace {

struct Picture {
  const char* name;
  double A1, A2, B1, B2;
  float cells, NMAX;
};

// NMAX 2 gives a limit of 1 step while a stretch takes 16, so a lane still running overshoots and
// refill cuts its count back to 1. NMAX 1 gives a limit of 0, where the lanes only write zeros.
// The last picture has B1 above B2, so its DB is -3.
const Picture pictures[] = {
    {"whole_set", -2, 1, -1.5, 1.5, 61, 200},
    {"seahorse", -0.75, -0.74, 0.105, 0.115, 47, 3000},
    {"deep_in_the_set", -0.7405, -0.7395, 0.0995, 0.1005, 13, 2500},
    {"limit_between_whole_counts", -2, 1, -1.5, 1.5, 23, 20.5},
    {"one_step_at_most", -2.5, 1, -1.5, 1.5, 9, 2},
    {"no_step", -2, 1, -1.5, 1.5, 5, 1},
    {"no_cell_at_all", -2, 1, 1.5, -1.5, 7, 200},
};

// GoogleTest finds this by argument-dependent lookup and shows the picture's name in messages
// instead of its raw bytes.
void PrintTo(const Picture& picture, std::ostream* out) { *out << picture.name; }

PlotParameters parameters_of(const Picture& picture) {
  PlotParameters p;
  p.A1 = picture.A1;
  p.A2 = picture.A2;
  p.B1 = picture.B1;
  p.B2 = picture.B2;
  p.DA = p.A2 - p.A1;
  p.DB = p.B2 - p.B1;
  p.ARES = p.BRES = picture.cells;
  p.NMAX = picture.NMAX;
  return p;
}

class VectorEscapeLoop : public testing::TestWithParam<Picture> {};

TEST_P(VectorEscapeLoop, CountsThePlainLoopsSteps) {
  const PlotParameters p = parameters_of(GetParam());
  const PeerCells cells = peer_cells(p);
  for (const NamedEscapeLoop& loop : runnable_vector_escape_loops()) {
    for (const int threads : {1, 3}) {
      // The all-ones start value lies above the largest limit, 2^62 - 1, so a cell that no thread
      // writes fails the comparison.
      std::vector<std::uint64_t> steps(cells.count(), ~std::uint64_t{0});
      // The queue's column counter only goes up, so each run needs a new one.
      ColumnQueue columns(cells, steps);
      std::vector<std::thread> team;
      for (int t = 0; t < threads; ++t)
        team.emplace_back([&] { loop.loop(columns, plain_loop_limit(p.NMAX)); });
      // The counts may be read only after the joins. A failed ASSERT_EQ also returns at once, and
      // destroying a thread not yet joined would end the process.
      for (std::thread& thread : team) thread.join();
      for (std::size_t column = 0; column < cells.X.size(); ++column)
        for (std::size_t row = 0; row < cells.Y.size(); ++row)
          ASSERT_EQ(steps[cells.index(column, row)],
                    plain_double_steps(cells.X[column], cells.Y[row], p.NMAX))
              << loop.name << ", " << threads << " threads, column " << column << ", row " << row;
    }
  }
}

// The limit is NMAX rounded up, less one: 20.5 becomes 21, then 20. At 1 or below, and for a NaN,
// the test NMAX > 1 fails and gives 0; 1e30 is capped at 2^62 before the one is taken off.
TEST(PlainLoopLimit, IsTheStepsTheLoopTakesBeforeItsTest) {
  const struct {
    double NMAX;
    std::uint64_t limit;
  } cases[] = {{-3, 0},
               {1, 0},
               {1.5, 1},
               {2, 1},
               {20.5, 20},
               {200, 199},
               {1e30, (std::uint64_t{1} << 62) - 1},
               {std::nan(""), 0}};
  for (const auto& c : cases) EXPECT_EQ(plain_loop_limit(c.NMAX), c.limit) << c.NMAX;
}

// The picture's name becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Pictures, VectorEscapeLoop, testing::ValuesIn(pictures),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mandel16
