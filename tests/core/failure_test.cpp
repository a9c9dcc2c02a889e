#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "core/checked_arithmetic.h"
#include "core/failure.h"
#include "tests/support/program_end.h"

namespace mandel16 {
namespace {

using test_support::report_of_end;

TEST(Failure, ReportLineHasCodeAndSiteWithoutPadding) {
  EXPECT_EQ(failure_report(11, 428), "Error 11 at pgm-ctr: 428");
  EXPECT_EQ(failure_report(5, 127), "Error 5 at pgm-ctr: 127");
}

TEST(Failure, OnlyTheFirstNotedFailureIsPending) {
  PendingFailure failure;
  note_failure(failure, overflow);
  note_failure(failure, division_by_zero);
  EXPECT_EQ(failure.code, overflow);
}

TEST(Failure, CheckPointPassesSilentlyWithoutPendingFailure) {
  PendingFailure failure;
  EXPECT_NO_THROW(check_pending(failure, 428));
}

TEST(Failure, CheckPointReportsPendingFailureWithItsOwnSite) {
  PendingFailure failure;
  note_failure(failure, division_by_zero);
  EXPECT_EQ(report_of_end([&] { check_pending(failure, 428); }), "Error 11 at pgm-ctr: 428");
}

TEST(Failure, ImmediateFailureReportsThePendingCodeInstead) {
  PendingFailure failure;
  EXPECT_EQ(report_of_end([&] { raise_failure(failure, illegal_argument, 305); }), "Error 5 at pgm-ctr: 305");
  note_failure(failure, overflow);
  EXPECT_EQ(report_of_end([&] { raise_failure(failure, illegal_argument, 305); }), "Error 6 at pgm-ctr: 305");
}

TEST(Failure, NormalEndHasNoReport) { EXPECT_EQ(report_of_end([] { end_program(); }), ""); }

TEST(CheckedArithmetic, StoresRoundOnceAndOverflowOnlyPastTheHalfwayPoint) {
  struct Case {
    Extended value;
    bool overflows;
  };
  const Case float_cases[] = {
      {FLT_MAX, false},
      {0x1.fffffefffffffffep127L, false},  // just below halfway: rounds down to FLT_MAX
      {0x1.ffffffp127L, true},             // halfway: the tie goes to the even neighbour, infinity
      {-0x1.ffffffp127L, true},
      {1e39L, true},
  };
  for (const Case& c : float_cases) {
    PendingFailure failure;
    const float stored = store_float(failure, c.value);
    EXPECT_EQ(failure.pending(), c.overflows) << static_cast<double>(c.value);
    EXPECT_TRUE(std::isfinite(stored));
    if (!c.overflows) {
      EXPECT_EQ(stored, FLT_MAX);
    }
  }
  const Case double_cases[] = {
      {DBL_MAX, false},
      {0x1.fffffffffffff7fep1023L, false},
      {0x1.fffffffffffff8p1023L, true},
      {1e400L, true},
  };
  for (const Case& c : double_cases) {
    PendingFailure failure;
    const double stored = store_double(failure, c.value);
    EXPECT_EQ(failure.pending(), c.overflows);
    EXPECT_TRUE(std::isfinite(stored));
    if (c.overflows) {
      EXPECT_EQ(failure.code, overflow);
    }
  }
}

TEST(CheckedArithmetic, StoreRoundsTiesToEvenAndUnderflowsSilently) {
  PendingFailure failure;
  EXPECT_EQ(store_float(failure, 1.0L + 0x1p-24L), 1.0f);                 // tie, down to even
  EXPECT_EQ(store_float(failure, 1.0L + 0x3p-24L), 1.0f + 0x1p-22f);      // tie, up to even
  EXPECT_EQ(store_float(failure, 0x1p-150L), 0.0f);                       // half the least subnormal
  EXPECT_EQ(store_float(failure, 0x1.8p-149L), 0x1p-148f);
  EXPECT_EQ(store_double(failure, 1.0L + 0x1p-53L), 1.0);
  EXPECT_EQ(store_double(failure, 0x1p-1080L), 0.0);
  EXPECT_FALSE(failure.pending());
}

TEST(CheckedArithmetic, DivisionByZeroIsPendingAndYieldsAFiniteValue) {
  for (Extended dividend : {1.0L, -3.0L, 0.0L}) {
    PendingFailure failure;
    EXPECT_TRUE(std::isfinite(divide(failure, dividend, 0.0L)));
    EXPECT_EQ(failure.code, division_by_zero);
  }
  PendingFailure failure;
  EXPECT_EQ(divide(failure, 3.0L, 2.0L), 1.5L);
  EXPECT_FALSE(failure.pending());
}

TEST(CheckedArithmetic, SixteenBitConversionRoundsTiesToEvenWithinRange) {
  PendingFailure failure;
  EXPECT_EQ(store_int16(failure, 2.5L), 2);
  EXPECT_EQ(store_int16(failure, 3.5L), 4);
  EXPECT_EQ(store_int16(failure, -32768.4L), -32768);
  EXPECT_EQ(store_int16(failure, 32767.5L), 0);  // rounds to 32768: out of range
  EXPECT_EQ(failure.code, overflow);
}

}  // namespace
}  // namespace mandel16
