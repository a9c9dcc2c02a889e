/*
 * Pins down how arithmetic failures are noted, reported and turned into the end of the program. A
 * checked store or division that fails leaves a code in the caller's PendingFailure and still
 * returns a finite value, so execution goes on until a check point ends the program with that code
 * and the check point's own site number. The first half tests this protocol through the text
 * report_of_end gives back; the second half tests which values set the code and how the others
 * round.
 */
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

// The pending code wins over the caller's, but the site stays the caller's. The first raise must
// not leave its own code pending: the overflow noted next would then be ignored, and the second
// report would show 5 instead of 6.
TEST(Failure, ImmediateFailureReportsThePendingCodeInstead) {
  PendingFailure failure;
  EXPECT_EQ(report_of_end([&] { raise_failure(failure, illegal_argument, 305); }),
            "Error 5 at pgm-ctr: 305");
  note_failure(failure, overflow);
  EXPECT_EQ(report_of_end([&] { raise_failure(failure, illegal_argument, 305); }),
            "Error 6 at pgm-ctr: 305");
}

TEST(Failure, NormalEndHasNoReport) {
  EXPECT_EQ(report_of_end([] { end_program(); }), "");
}

TEST(CheckedArithmetic, StoresRoundOnceAndOverflowOnlyPastTheHalfwayPoint) {
  struct Case {
    Extended value;
    bool overflows;
  };
  // The second value shows why a store must round once: going through double, whose unit here is
  // 2^75, would first lift it to the halfway point and then to infinity.
  const Case float_cases[] = {
      {FLT_MAX, false},
      // Just below halfway (one unit of a 64-bit significand): rounds down to FLT_MAX.
      {Extended(0x1.ffffffp127) - Extended(0x1p64), false},
      {0x1.ffffffp127, true},  // halfway: the tie goes to the even neighbour, infinity
      {-0x1.ffffffp127, true},
      {1e39, true},
  };
  for (const Case& c : float_cases) {
    // Made anew for each case, since a noted failure stays and would mark the later cases too.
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
      {double_overflow_threshold - Extended(0x1p960), false},
      {double_overflow_threshold, true},
      {Extended(DBL_MAX) * 10, true},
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
  EXPECT_EQ(store_float(failure, 1.0 + 0x1p-24), 1.0f);             // tie, down to even
  EXPECT_EQ(store_float(failure, 1.0 + 0x3p-24), 1.0f + 0x1p-22f);  // tie, up to even
  EXPECT_EQ(store_float(failure, 0x1p-150), 0.0f);                  // half the least subnormal
  // One and a half least subnormals: a tie between 1 and 2 units, and 2 is even.
  EXPECT_EQ(store_float(failure, 0x1.8p-149), 0x1p-148f);
  EXPECT_EQ(store_double(failure, Extended(1.0) + Extended(0x1p-53)), 1.0);
  // The product, 2^-1080, is still nonzero as an Extended; it becomes zero only in the store,
  // without a failure.
  EXPECT_EQ(store_double(failure, Extended(0x1p-540) * Extended(0x1p-540)), 0.0);
  EXPECT_FALSE(failure.pending());
}

TEST(CheckedArithmetic, DivisionByZeroIsPendingAndYieldsAFiniteValue) {
  for (const Extended dividend : {1.0, -3.0, 0.0}) {
    PendingFailure failure;
    EXPECT_TRUE(isfinite(divide(failure, dividend, 0)));
    EXPECT_EQ(failure.code, division_by_zero);
  }
  PendingFailure failure;
  EXPECT_EQ(divide(failure, 3, 2), Extended(1.5));
  EXPECT_FALSE(failure.pending());
}

TEST(CheckedArithmetic, SixteenBitConversionRoundsTiesToEvenWithinRange) {
  PendingFailure failure;
  EXPECT_EQ(store_int16(failure, 2.5), 2);
  EXPECT_EQ(store_int16(failure, 3.5), 4);
  // The range applies after rounding: -32768.4 lies below the least value but rounds into range.
  EXPECT_EQ(store_int16(failure, -32768.4), -32768);
  EXPECT_EQ(store_int16(failure, 32767.5), 0);  // rounds to 32768: out of range
  EXPECT_EQ(failure.code, overflow);
}

}  // namespace
}  // namespace mandel16
