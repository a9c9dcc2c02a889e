#include "render/escape_count.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/key.h"
#include "platform/headless_platform.h"
#include "screen/machine.h"
#include "tests/support/picture_fixture.h"

namespace mandel16 {
namespace {

using test_support::report_of_end;

struct EscapeCountTest : testing::Test {
  HeadlessPlatform platform;
  Machine m{platform};
};

TEST_F(EscapeCountTest, CountsOfKnownCentres) {
  struct Case {
    double X, Y;
    float NMAX;
    float count;
  };
  const Case cases[] = {
      {0, 0, 200, 200},
      {1, 0, 200, 3},
      {-2, 0, 200, 2},  // R = 4 already stops: the test is 4 > R
      {2, 0, 200, 2},
      {0.5, 0.5, 200, 6},
      {-0.75, 0.1, 200, 34},
      {0.2821, 0.01, 200, 160},  // 32-bit state; a 64-bit one would reach 161
      {0, 0, 20.5f, 21},         // the first whole number not below the limit
      {0, 0, 1, 1},              // no step at all
      {0, 0, 0.5f, 1},
      {3, 0, 1, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(escape_count(m, c.X, c.Y, c.NMAX), c.count)
        << c.X << ", " << c.Y << " NMAX " << c.NMAX;
}

TEST_F(EscapeCountTest, TakesOneKeyAfterEveryStepAndDropsAllButEsc) {
  // (1, 0) takes two steps: exactly two of these keys are taken. A key without a
  // character whose scan code is 27 is no Esc.
  m.keys = {{'a', 30}, {0, 27}, {'b', 48}};
  EXPECT_EQ(escape_count(m, 1, 0, 200), 3);
  ASSERT_EQ(m.keys.size(), 1u);
  EXPECT_EQ(m.keys.front().code, 'b');
}

TEST_F(EscapeCountTest, WithoutStepsTheKeyboardIsLeftAlone) {
  m.keys = {{key_esc, 1}};
  EXPECT_EQ(escape_count(m, 0, 0, 1), 1);
  EXPECT_EQ(m.keys.size(), 1u);
}

TEST_F(EscapeCountTest, EscEndsTheProgramNormallyAfterTheStepInProgress) {
  m.keys = {{'x', 45}, {key_esc, 1}, {'y', 21}};
  EXPECT_EQ(report_of_end([&] { escape_count(m, 0, 0, 200); }), "");
  ASSERT_EQ(m.keys.size(), 1u);
  EXPECT_EQ(m.keys.front().code, 'y');
}

TEST_F(EscapeCountTest, OverflowIsReportedAtTheStoreThatOverflows) {
  struct Case {
    double X, Y;
    const char* report;
  };
  const Case cases[] = {
      {0x1p64, 0, "Error 6 at pgm-ctr: 781"},  // X2 fits, its square does not
      {0, 0x1p64, "Error 6 at pgm-ctr: 781"},
      {1e39, 0, "Error 6 at pgm-ctr: 708"},
      {0, 1e39, "Error 6 at pgm-ctr: 736"},
  };
  for (const Case& c : cases) {
    Machine fresh{platform};
    EXPECT_EQ(report_of_end([&] { escape_count(fresh, c.X, c.Y, 200); }), c.report)
        << c.X << ", " << c.Y;
  }
}

// X2 and Y2 are rounded once from extended precision. Here the exact value is
// 1 + 2^-24 + 2^-60, just above the halfway point between the floats 1 and
// 1 + 2^-23; a detour through a 64-bit float would drop the 2^-60, land on the
// tie and round down to 1.
TEST(EscapeStep, RoundsEachValueOnceFromExtendedPrecision) {
  PendingFailure failure;
  const double c = 1 + 0x1p-24;
  const EscapeStep real_part = escape_step(failure, 0x1p-30f, 0, c, 0);
  EXPECT_EQ(real_part.X2, 1 + 0x1p-23f);
  const EscapeStep imaginary_part = escape_step(failure, 0x1p-30f, 0x1p-31f, 0, c);
  EXPECT_EQ(imaginary_part.Y2, 1 + 0x1p-23f);
  EXPECT_FALSE(failure.pending());
}

}  // namespace
}  // namespace mandel16
