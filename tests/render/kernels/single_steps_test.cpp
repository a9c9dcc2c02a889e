// Millions of single steps from adversarial classes through every kernel on
// the double emulation (the portable one and this processor's vector kernels),
// both step methods, held against the reference bit for bit: X2,
// Y2 and R (sign of zero included), whether 4 > R fails, and the overflow site.
//
// The classes are built around the places where the arithmetic can go wrong:
// ties and near-ties of each of the three roundings, exponent gaps,
// cancellation, sums next to powers of two, the float overflow threshold,
// subnormal results and inputs, signed zeros. Each tie
// class also checks that it does produce the cases it is made for, judged
// with 113-bit arithmetic: steps whose float result differs from a single
// rounding of the exact value (or, for X2, from leaving out the inner rounding).

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/extended.h"
#include "render/kernels/private/vector_step.h"
#include "tests/render/kernels/kernel_configs.h"
#include "tests/render/kernels/single_steps.h"

namespace mandel16::kernels {
namespace {

// Quad judges with 113 bits: __float128 beside the x87 long double, long double
// itself where that is binary128 (aarch64). The constructions below work in
// long double, in values that both formats hold exactly; where they round to
// the 64-bit significand they say so.
#if LDBL_MANT_DIG == 64
using Quad = __float128;

long double round_to_64_bits(Quad value) { return static_cast<long double>(value); }
#else
static_assert(LDBL_MANT_DIG == 113, "long double is binary128 where it is not the x87 format");
using Quad = long double;

// Nearest, ties to even, as the current rounding mode does (no subnormals of
// the 80-bit format arise here).
long double round_to_64_bits(Quad value) {
  if (value == 0 || !std::isfinite(value)) return value;
  int exponent = 0;
  const Quad significand = std::frexp(value, &exponent);
  return std::ldexp(std::nearbyint(std::ldexp(significand, 64)), exponent - 64);
}
#endif

struct Random {
  std::mt19937_64 engine;
  std::uint64_t bits() { return engine(); }
  int integer(int low, int high) { return low + static_cast<int>(bits() % (high - low + 1)); }
  bool one_in(int n) { return bits() % n == 0; }
  double sign() { return (bits() & 1) ? -1.0 : 1.0; }
  double unit() { return static_cast<double>(bits() >> 11) * 0x1p-53; }  // [0, 1)
  double between(double low, double high) { return low + (high - low) * unit(); }
};

float random_finite_float_bits(Random& random) {
  for (;;) {
    const float value = std::bit_cast<float>(static_cast<std::uint32_t>(random.bits()));
    if (std::isfinite(value)) return value;
  }
}

double random_finite_double_bits(Random& random) {
  for (;;) {
    const double value = std::bit_cast<double>(random.bits());
    if (std::isfinite(value)) return value;
  }
}

// A random sign and significand at binary exponent `exponent`; below the
// normal range the value rounds to a subnormal (or zero).
float random_float(Random& random, int exponent) {
  const float significand = static_cast<float>((1u << 23) | (random.bits() & 0x7FFFFF));
  return static_cast<float>(random.sign()) * std::ldexp(significand, exponent - 23);
}

double random_double(Random& random, int exponent) {
  const double significand =
      static_cast<double>((1ull << 52) | (random.bits() & 0xFFFFFFFFFFFFFull));
  return random.sign() * std::ldexp(significand, exponent - 52);
}

// Now and then a power of two, or a significand of few bits, which make exact
// ties more likely.
float random_short_float(Random& random, int exponent) {
  switch (random.integer(0, 3)) {
    case 0:
      return static_cast<float>(random.sign()) * std::ldexp(1.0f, exponent);
    case 1:
      return static_cast<float>(random.sign()) *
             std::ldexp(static_cast<float>(random.integer(1, 2047) | 1), exponent - 10);
    default:
      return random_float(random, exponent);
  }
}

long double ulp64(long double value) {
  return value == 0 ? 0 : std::ldexp(1.0L, std::ilogb(value) - 63);
}

// A float rounding boundary next to `value`: the float nearest it or one of
// the midpoints beside that float, chosen at random.
long double float_boundary_near(Random& random, long double value) {
  const float nearest = static_cast<float>(value);
  const long double up = std::nextafter(nearest, INFINITY);
  const long double down = std::nextafter(nearest, -INFINITY);
  switch (random.integer(0, 2)) {
    case 0:
      return nearest;
    case 1:
      return (nearest + up) / 2;
    default:
      return (nearest + down) / 2;
  }
}

// An offset in 64-bit ulps of `boundary` that puts a sum on, just off, or
// halfway to the 64-bit neighbours of the boundary.
long double offset_near(Random& random, long double boundary) {
  static constexpr long double quarters[] = {0, 0, 0, 1, 2, 3, 4, 6, 8};
  const long double quarter = quarters[random.integer(0, 8)] / 4;
  return random.sign() * quarter * ulp64(boundary);
}

// `value` as a double if it is one exactly.
bool exact_double(long double value, double& result) {
  result = static_cast<double>(value);
  return static_cast<long double>(result) == value;
}

std::uint32_t bits(float value) { return std::bit_cast<std::uint32_t>(value); }

// ---- the classes ----

StepInput any_finite_bits(Random& random) {
  return {random_finite_float_bits(random), random_finite_float_bits(random),
          random_finite_double_bits(random), random_finite_double_bits(random)};
}

// z and c in the sizes of the iteration, any significand.
StepInput moderate_sizes(Random& random) {
  return {random_float(random, random.integer(-30, 2)),
          random_float(random, random.integer(-30, 2)),
          random_double(random, random.integer(-60, 1)),
          random_double(random, random.integer(-60, 1))};
}

// What the scan of the whole set meets most.
StepInput orbit_points(Random& random) {
  return {static_cast<float>(random.between(-2, 2)), static_cast<float>(random.between(-2, 2)),
          random.between(-2, 1), random.between(-1.5, 1.5)};
}

StepInput exponent_gaps(Random& random) {
  auto centre_exponent = [&] {
    return random.one_in(2) ? random.integer(-1074, 1023) : random.integer(-160, 130);
  };
  return {random_float(random, random.integer(-149, 127)),
          random_float(random, random.integer(-149, 127)), random_double(random, centre_exponent()),
          random_double(random, centre_exponent())};
}

// Y2 = (X1*2)*Y1 + Y near a float boundary, on or beside a 64-bit tie.
StepInput y2_ties(Random& random) {
  StepInput in;
  in.X = random.between(-2, 2);
  if (random.one_in(2)) {
    // Y on the boundary (or a few 53-bit ulps off), the small product placing
    // the sum around the 64-bit grid.
    const long double boundary =
        float_boundary_near(random, random_short_float(random, random.integer(-100, 100)));
    in.Y = static_cast<double>(boundary) + random.integer(-2, 2) *
                                               std::ldexp(1.0, std::ilogb(boundary) - 52) *
                                               (random.one_in(3) ? 1 : 0);
    const int product_exponent = std::ilogb(boundary) - 64 + random.integer(-4, 40);
    const int x_exponent = random.integer(-60, 60);
    in.X1 = random_short_float(random, x_exponent);
    in.Y1 = random_short_float(random, product_exponent - 1 - x_exponent);
  } else {
    // The product next to a boundary, Y a small correction placing the sum.
    in.X1 = random_float(random, random.integer(-40, 40));
    in.Y1 = random_float(random, random.integer(-40, 40));
    const long double product = static_cast<long double>(in.X1) * 2 * in.Y1;
    const long double boundary = float_boundary_near(random, product);
    if (!exact_double(boundary - product + offset_near(random, boundary), in.Y))
      in.Y = static_cast<double>(boundary - product);
  }
  return in;
}

// R = X2^2 + Y2^2 with X1 = Y1 = 0, so that X2 = X and Y2 = Y: one square on
// a float boundary (2^k (1 + j 2^-12) squares to a midpoint for odd j), the
// other placing the sum around the 64-bit grid.
StepInput r_ties(Random& random) {
  if (random.one_in(4)) {
    // Around 4 - 2^-23, where R rounds to 4: a square just below 4 and one
    // that nearly fills the gap.
    const float big = 2.0f - static_cast<float>(random.integer(1, 4096)) * 0x1p-23f;
    float small = std::sqrt(static_cast<float>(0x1p2 - 0x1p-23 - static_cast<double>(big) * big));
    for (int step = random.integer(-3, 3); step != 0; step += step > 0 ? -1 : 1)
      small = std::nextafter(small, step > 0 ? INFINITY : 0.0f);
    return random.one_in(2) ? StepInput{0, 0, random.sign() * big, random.sign() * small}
                            : StepInput{0, 0, random.sign() * small, random.sign() * big};
  }
  const int exponent = random.integer(-60, 60);
  const float big =
      static_cast<float>(random.sign()) *
      std::ldexp(1.0f + static_cast<float>(random.integer(1, 2047)) * 0x1p-12f, exponent);
  const int small_exponent = (2 * exponent - 64 + random.integer(-12, 8)) / 2;
  float small;
  switch (random.integer(0, 3)) {
    case 0:
      small = std::ldexp(1.0f, small_exponent);
      break;
    case 1:
      small = std::ldexp(1.0f + 0x1p-23f, small_exponent);
      break;
    case 2:
      small = std::ldexp(1.0f - 0x1p-24f, small_exponent);
      break;
    default:
      small = random_float(random, small_exponent + random.integer(-20, 20));
  }
  small *= static_cast<float>(random.sign());
  return random.one_in(2) ? StepInput{0, 0, big, small} : StepInput{0, 0, small, big};
}

// X2 = (X1^2 - Y1^2) + X with the difference exact at 64 bits, the sum on or
// beside a float boundary.
StepInput x2_outer_ties(Random& random) {
  StepInput in;
  const int exponent = random.integer(-40, 40);
  in.X1 = random_short_float(random, exponent);
  in.Y1 = random_short_float(random, exponent - random.integer(0, 8));
  if (random.one_in(2)) std::swap(in.X1, in.Y1);
  const long double difference =
      static_cast<long double>(in.X1) * in.X1 - static_cast<long double>(in.Y1) * in.Y1;
  // The sum on the difference's scale, far above it, or far below it (X cancelling most of it).
  const long double target =
      random.one_in(3) ? difference : std::ldexp(difference, random.integer(-30, 30));
  const long double boundary = float_boundary_near(random, target);
  if (!exact_double(boundary - difference + offset_near(random, boundary), in.X))
    in.X = static_cast<double>(boundary - difference);
  in.Y = random.between(-2, 2);
  return in;
}

// z made of `larger` and a float at binary exponent `smaller`, mostly in that
// order; returns X1^2 - Y1^2 rounded to 64 bits.
long double set_z_with_gap(Random& random, StepInput& in, float larger, int smaller) {
  in.X1 = larger;
  in.Y1 = random_float(random, smaller);
  if (random.one_in(4)) std::swap(in.X1, in.Y1);
  return round_to_64_bits(static_cast<Quad>(in.X1) * in.X1 - static_cast<Quad>(in.Y1) * in.Y1);
}

// X1^2 - Y1^2 inexact at 64 bits (exponent gap of more than 8). Either X
// takes away the 53-bit head of the 64-bit difference, leaving its exact tail,
// so that the exact difference's own tail would round otherwise; or X puts the
// sum of the 64-bit difference and X on a float boundary (or a 64-bit tie
// beside it), at the difference's scale or below it, as near as X can.
StepInput x2_inner_ties(Random& random) {
  StepInput in;
  const int exponent = random.integer(-30, 30);
  const float larger = random_short_float(random, exponent);
  const long double rounded = set_z_with_gap(random, in, larger, exponent - random.integer(9, 32));
  if (random.one_in(2)) {
    const double head = static_cast<double>(rounded);
    in.X = -head + random.integer(-3, 3) * std::ldexp(1.0, std::ilogb(head) - 52);
  } else {
    const long double boundary =
        float_boundary_near(random, std::ldexp(rounded, -random.integer(0, 30)));
    if (!exact_double(boundary - rounded + (random.one_in(3) ? offset_near(random, boundary) : 0),
                      in.X))
      in.X = static_cast<double>(boundary - rounded);
  }
  in.Y = random.between(-2, 2);
  return in;
}

// X1^2 - Y1^2 within about one 64-bit ulp q of a float midpoint m, on the
// side where m's tie does not go, and X = -+(q/2 less a hair) so that the sum
// lies just inside the 64-bit tie between m and that neighbour: the sum
// rounds away from m and the float with it. Only the tail far beyond the 53
// bits of the tie tells that the sum is not on it. Found by search: X1^2 cut
// to 25 bits gives m, and Y1 near the square root of the rest, give or take q.
StepInput x2_tail_ties(Random& random) {
  for (;;) {
    const float X1 = random_float(random, random.integer(-20, 20));
    const double t1 = static_cast<double>(X1) * X1;
    const double unit = std::ldexp(1.0, std::ilogb(t1) - 24);
    const double units = std::floor(t1 / unit);
    const int last_bits = static_cast<int>(std::fmod(units, 4));
    if (last_bits % 2 == 0) continue;  // a float, not a midpoint
    // ...11 ties upward, so the sum must lie below m; ...01 ties downward.
    const double side = last_bits == 3 ? -1 : 1;
    const double q = std::ldexp(1.0, std::ilogb(t1) - 63);
    const double rest = t1 - units * unit;
    const double square = rest - side * q;
    if (square <= 0) continue;
    const float root = static_cast<float>(std::sqrt(square));
    for (float Y1 : {root, std::nextafter(root, 0.0f), std::nextafter(root, INFINITY)}) {
      const double off = side * (rest - static_cast<double>(Y1) * Y1);
      if (!(off > 0.5 * q && off < 1.5 * q)) continue;
      const double X = -side * std::nextafter(0.5 * q, 0.0);
      const double Y = random.between(-2, 2);
      return random.one_in(2) ? StepInput{X1, Y1, X, Y} : StepInput{Y1, X1, -X, Y};
    }
  }
}

// X1^2 - Y1^2 inexact in a double, and X taking away all but about 2^-12
// of it (the most cancellation the certified step settles is 2^-11 of X),
// leaving a sum on or beside a float boundary: the 53-bit rounding of the
// difference, 2^11 times coarser than the extended one, then decides X2 for
// the plain double step.
StepInput x2_cancellation(Random& random) {
  StepInput in;
  const int exponent = random.integer(-20, 20);
  const float larger = random_float(random, exponent);
  const long double rounded = set_z_with_gap(random, in, larger, exponent - random.integer(3, 20));
  const long double boundary =
      float_boundary_near(random, std::ldexp(rounded, -random.integer(9, 15)));
  in.X = static_cast<double>(static_cast<Quad>(boundary) - rounded);
  in.X += random.integer(-2, 2) * std::ldexp(1.0, std::ilogb(in.X) - 52);
  in.Y = random.between(-2, 2);
  return in;
}

// The 29 bits of a double's significand below a float's, and the edges of the
// band around their midpoint that the certified step leaves to the emulation.
constexpr std::uint64_t below_float_bits = (1ull << 29) - 1;
constexpr std::uint64_t tie_band_edges[] = {(1ull << 28) -
                                                (1ull << vector_kernel::tie_zone_exponent),
                                            (1ull << 28) +
                                                (1ull << vector_kernel::tie_zone_exponent)};

std::uint64_t low_bits(double value) {
  return std::bit_cast<std::uint64_t>(value) & below_float_bits;
}

// X2's double sum with its bits below the float's a few units from either
// edge of that band, inside or out: z = 0 or a small real z whose square the
// sum holds exactly, so that the sum is the exact value and only its
// rounding to a float decides X2.
StepInput x2_tie_band_edges(Random& random) {
  const double target = random_double(random, random.integer(-120, 60));
  const std::uint64_t edge = tie_band_edges[random.integer(0, 1)] + random.integer(-3, 3);
  const double sum =
      std::bit_cast<double>((std::bit_cast<std::uint64_t>(target) & ~below_float_bits) | edge);
  StepInput in{.X = sum, .Y = random.between(-2, 2)};
  if (random.one_in(2)) {
    in.X1 = random_short_float(random, std::ilogb(sum) - random.integer(30, 60));
    const double X = sum - static_cast<double>(in.X1) * in.X1;
    if (X + static_cast<double>(in.X1) * in.X1 == sum)
      in.X = X;
    else
      in.X1 = 0;
  }
  return in;
}

// Sums within a few 64-bit ulps of a float boundary or a float next to a
// power of two, where rounding up carries into the exponent: among them the
// least normal float 2^-126 and the subnormals below it, 2^64 (where X2^2
// reaches the float range's end) and 2^128 (past the overflow threshold).
StepInput binade_edges(Random& random) {
  static constexpr int exponents[] = {-149, -127, -126, -125, 63, 64, 127, 128};
  auto edge = [&] {
    const int exponent =
        random.one_in(4) ? random.integer(-30, 30) : exponents[random.integer(0, 7)];
    static constexpr long double steps[] = {-1, -0.5L, 0, 0.5L, 1, 2};
    const long double below = std::ldexp(1.0L, exponent - 24),
                      above = std::ldexp(1.0L, exponent - 23);
    const long double step = steps[random.integer(0, 5)];
    return random.sign() * (std::ldexp(1.0L, exponent) + step * (step < 0 ? below : above));
  };
  StepInput in;
  const long double x_edge = edge(), y_edge = edge();
  // Products at the edges' 64-bit ulps, or a little above, nudge the sums.
  const int nudge = std::max(std::ilogb(x_edge), -150) - 64 + random.integer(-4, 12);
  in.X1 = random_short_float(random, nudge / 2);
  in.Y1 = random.one_in(2) ? 0.0f : random_short_float(random, nudge - 1 - nudge / 2);
  const Quad difference = static_cast<Quad>(in.X1) * in.X1 - static_cast<Quad>(in.Y1) * in.Y1;
  in.X = static_cast<double>(static_cast<Quad>(x_edge) - difference +
                             static_cast<Quad>(offset_near(random, x_edge)));
  in.Y = static_cast<double>(static_cast<Quad>(y_edge) - static_cast<Quad>(in.X1) * 2 * in.Y1);
  return in;
}

// Stores right at the float overflow threshold.
StepInput near_overflow(Random& random) {
  const double threshold = static_cast<double>(float_overflow_threshold);
  const double near_threshold = random.sign() * (threshold + random.integer(-4, 4) * 0x1p75);
  StepInput in;
  switch (random.integer(0, 2)) {
    case 0:  // X2: a 64-bit-sized difference moves X across the threshold
      in.X1 = random_float(random, random.integer(28, 34));
      in.Y1 = random.one_in(2) ? 0.0f : random_float(random, random.integer(20, 34));
      in.X = near_threshold;
      in.Y = random.between(-2, 2);
      break;
    case 1:  // Y2: likewise a product near 2^64
      in.X1 = random_float(random, random.integer(28, 34));
      in.Y1 = random_float(random, random.integer(28, 34));
      in.X = random.between(-2, 2);
      in.Y = near_threshold;
      break;
    default: {  // R: X2^2 + Y2^2 around the threshold
      const float big = std::ldexp(1.0f, 64) - static_cast<float>(random.integer(0, 8)) * 0x1p40f;
      // 0x1.ffffffp127 is the float overflow threshold, here as a double.
      const Quad rest = static_cast<Quad>(0x1.ffffffp127) - static_cast<Quad>(big) * big +
                        static_cast<Quad>(random.between(-1, 1)) * 0x1p66;
      float small = rest > 0 ? static_cast<float>(std::sqrt(static_cast<double>(rest))) : 1.0f;
      for (int step = random.integer(-2, 2); step != 0; step += step > 0 ? -1 : 1)
        small = std::nextafter(small, step > 0 ? INFINITY : 0.0f);
      in.X = random.sign() * big;
      in.Y = random.sign() * small;
      if (random.one_in(2)) std::swap(in.X, in.Y);
    }
  }
  return in;
}

// Subnormal inputs, and sums on float boundaries among the subnormals (and at
// 2^-126 and 2^-150) nudged by a tiny square or product.
StepInput subnormals(Random& random) {
  StepInput in;
  if (random.one_in(2)) {
    in.X1 = random_float(random, random.integer(-152, -100));
    in.Y1 = random_float(random, random.integer(-152, -100));
    in.X = random_double(random, random.integer(-1076, -120));
    in.Y = random_double(random, random.integer(-1076, -120));
    return in;
  }
  auto boundary = [&] {
    switch (random.integer(0, 3)) {
      case 0:
        return random.sign() * 0x1p-150;
      case 1:
        return random.sign() * (0x1p-126 + random.integer(-2, 2) * 0x1p-150);
      default:
        return random.sign() * random.integer(0, 1 << 24) * 0x1p-150;
    }
  };
  in.X = boundary();
  in.Y = boundary();
  const int nudge_exponent =
      std::ilogb(std::max(std::fabs(in.X), 0x1p-150)) - 64 + random.integer(-6, 6);
  in.X1 = random_short_float(random, nudge_exponent / 2);
  in.Y1 =
      random.one_in(2) ? 0.0f : random_short_float(random, nudge_exponent - 1 - nudge_exponent / 2);
  return in;
}

// Zeros of both signs among z and c, and sums that cancel to zero.
StepInput signed_zeros(Random& random) {
  static constexpr float z_values[] = {0.0f, -0.0f, 0x1p-149f, -0x1p-149f, 0x1p-75f,
                                       1.0f, -1.0f, 1.5f,      -3.0f};
  StepInput in;
  in.X1 = z_values[random.integer(0, 8)];
  in.Y1 = z_values[random.integer(0, 8)];
  const double cancel_x =
      -(static_cast<double>(in.X1) * in.X1 - static_cast<double>(in.Y1) * in.Y1);
  const double cancel_y = -(static_cast<double>(in.X1) * 2 * in.Y1);
  const double c_values[] = {0.0, -0.0, 0x1p-1074, -0x1p-1074, 1e-300, -1.0, cancel_x, cancel_y};
  in.X = random.one_in(3) ? cancel_x : c_values[random.integer(0, 7)];
  in.Y = random.one_in(3) ? cancel_y : c_values[random.integer(0, 7)];
  return in;
}

// Y2's sum below the float normal range, around the least |Y| from which
// the certified step takes no floor of Y2^2: a product 2 X1 Y1 taking away
// all of Y but up to 2^25 of its ulps, for |Y| from 2^-100 to 2^-94 (a sum
// on the float grid above 2^-97, off it below), and about 2^-64; zeros of
// either sign on the real axis; Y = 0 beside a product below 2^-126.
StepInput y2_floor_edges(Random& random) {
  StepInput in{.X = random.between(-2, 2)};
  switch (random.integer(0, 3)) {
    case 0:
      in.X1 = random_float(random, random.integer(-10, 1));
      in.Y1 = random.one_in(2) ? 0.0f : -0.0f;
      in.Y = random.one_in(2) ? 0.0 : -0.0;
      return in;
    case 1:
      in.X1 = random_float(random, random.integer(-80, -50));
      in.Y1 = random_float(random, random.integer(-140, -125) - std::ilogb(in.X1));
      in.Y = random.one_in(2) ? 0.0 : -0.0;
      return in;
    default: {
      const int exponent = random.one_in(4) ? random.integer(-66, -62) : random.integer(-100, -94);
      in.X1 = random_float(random, random.integer(-40, 10));
      in.Y1 = random_float(random, exponent - 1 - std::ilogb(in.X1));
      const double product = 2.0 * in.X1 * in.Y1;
      const double ulp = std::ldexp(1.0, std::ilogb(product) - 52);
      in.Y = -product + (random.one_in(8) ? 0 : random.integer(-(1 << 25), 1 << 25)) * ulp;
      return in;
    }
  }
}

// ---- what each tie class must produce ----

bool stored_without_failure(const StepOutput& out) { return out.failure_site == 0; }

bool y2_differs_from_single_rounding(const StepInput& in, const StepOutput& out) {
  const Quad exact = static_cast<Quad>(in.X1) * 2 * in.Y1 + in.Y;
  return stored_without_failure(out) && bits(out.Y2) != bits(static_cast<float>(exact));
}

bool r_differs_from_single_rounding(const StepInput&, const StepOutput& out) {
  const Quad exact = static_cast<Quad>(out.X2) * out.X2 + static_cast<Quad>(out.Y2) * out.Y2;
  return stored_without_failure(out) && bits(out.R) != bits(static_cast<float>(exact));
}

bool x2_outer_rounding_decides(const StepInput& in, const StepOutput& out) {
  const Quad exact = static_cast<Quad>(in.X1) * in.X1 - static_cast<Quad>(in.Y1) * in.Y1 + in.X;
  return stored_without_failure(out) && bits(out.X2) != bits(static_cast<float>(exact));
}

bool x2_inner_rounding_decides(const StepInput& in, const StepOutput& out) {
  const Quad difference = static_cast<Quad>(in.X1) * in.X1 - static_cast<Quad>(in.Y1) * in.Y1;
  const float without_inner = static_cast<float>(round_to_64_bits(difference + in.X));
  return stored_without_failure(out) && bits(out.X2) != bits(without_inner);
}

// X1^2 - Y1^2 rounded to 64 bits, plus X, lies within 2^-50 of its 64-bit
// ulp beside a 64-bit tie (not on it), and the two 64-bit neighbours round to
// different floats. The sum's 64-bit rounding and its remainder come from
// TwoSum in 113 bits: the pair (s, e) is d + x exactly, and e, below s's
// 113-bit ulp, decides the 64-bit rounding only where s is a 64-bit tie.
bool x2_tail_breaks_a_tie(const StepInput& in, const StepOutput& out) {
  const Quad difference = static_cast<Quad>(in.X1) * in.X1 - static_cast<Quad>(in.Y1) * in.Y1;
  const Quad d = round_to_64_bits(difference);
  const Quad x = in.X;
  const Quad s = d + x;
  const Quad x_part = s - d;
  const Quad e = (d - (s - x_part)) + (x - x_part);
  long double sum = round_to_64_bits(s);
  const Quad half_ulp = static_cast<Quad>(ulp64(sum)) / 2;
  if (e != 0 && (s - sum == half_ulp || sum - s == half_ulp) && (s - sum > 0) == (e > 0))
    sum = round_to_64_bits(s + (e > 0 ? half_ulp : -half_ulp));
  const long double remainder = static_cast<long double>((s - sum) + e);
  const long double q = ulp64(sum);
  const long double from_tie = q / 2 - std::fabs(remainder);
  const long double other = sum + (remainder < 0 ? -q : q);
  return stored_without_failure(out) && from_tie > 0 && from_tie < q * 0x1p-50L &&
         static_cast<float>(sum) != static_cast<float>(other);
}

// The plain double step, X1^2 - Y1^2 and its sum with X each rounded to 53
// bits, stores another X2.
bool x2_differs_from_plain_double(const StepInput& in, const StepOutput& out) {
  const double difference =
      static_cast<double>(static_cast<Quad>(in.X1) * in.X1 - static_cast<Quad>(in.Y1) * in.Y1);
  return stored_without_failure(out) && bits(out.X2) != bits(static_cast<float>(difference + in.X));
}

// The double sum of X2 lies next to an edge of that band.
bool x2_sum_at_a_tie_band_edge(const StepInput& in, const StepOutput& out) {
  const double sum =
      (static_cast<double>(in.X1) * in.X1 - static_cast<double>(in.Y1) * in.Y1) + in.X;
  const std::uint64_t low = low_bits(sum);
  return stored_without_failure(out) &&
         std::any_of(std::begin(tie_band_edges), std::end(tie_band_edges),
                     [&](std::uint64_t edge) { return low + 3 >= edge && low <= edge + 3; });
}

// A store at a power of two, or one that overflowed.
bool power_of_two_or_overflow(const StepInput&, const StepOutput& out) {
  auto power_of_two = [](float value) {
    int exponent = 0;
    return std::isfinite(value) && std::frexp(value, &exponent) == (value > 0 ? 0.5f : -0.5f);
  };
  return out.failure_site != 0 || power_of_two(out.X2) || power_of_two(out.Y2);
}

bool overflows(const StepInput&, const StepOutput& out) { return out.failure_site != 0; }

bool subnormal_or_zero_result(const StepInput&, const StepOutput& out) {
  return stored_without_failure(out) &&
         (std::fpclassify(out.X2) == FP_SUBNORMAL || std::fpclassify(out.Y2) == FP_SUBNORMAL);
}

bool zero_result(const StepInput&, const StepOutput& out) {
  return stored_without_failure(out) && (out.X2 == 0 || out.Y2 == 0);
}

bool y2_sum_below_normal_floats(const StepInput& in, const StepOutput& out) {
  const Quad exact = static_cast<Quad>(in.X1) * 2 * in.Y1 + in.Y;
  return stored_without_failure(out) && std::fabs(static_cast<double>(exact)) < 0x1p-126;
}

struct StepClass {
  const char* name;
  std::size_t count;
  StepInput (*make)(Random&);
  // The cases the class is made for; at least `least_share` of its steps must be such.
  bool (*aimed_at)(const StepInput&, const StepOutput&) = nullptr;
  double least_share = 0;
};

// 13 million steps in all.
const StepClass step_classes[] = {
    {"any_finite_bits", 1'500'000, any_finite_bits},
    {"moderate_sizes", 1'500'000, moderate_sizes},
    {"orbit_points", 2'000'000, orbit_points},
    {"exponent_gaps", 1'000'000, exponent_gaps},
    {"y2_ties", 1'000'000, y2_ties, y2_differs_from_single_rounding, 0.02},
    {"r_ties", 1'000'000, r_ties, r_differs_from_single_rounding, 0.02},
    {"x2_outer_ties", 1'000'000, x2_outer_ties, x2_outer_rounding_decides, 0.02},
    {"x2_inner_ties", 1'000'000, x2_inner_ties, x2_inner_rounding_decides, 0.02},
    {"x2_tail_ties", 200, x2_tail_ties, x2_tail_breaks_a_tie, 0.9},
    {"x2_cancellation", 1'000'000, x2_cancellation, x2_differs_from_plain_double, 0.02},
    {"x2_tie_band_edges", 200'000, x2_tie_band_edges, x2_sum_at_a_tie_band_edge, 0.9},
    {"binade_edges", 500'000, binade_edges, power_of_two_or_overflow, 0.2},
    {"near_overflow", 500'000, near_overflow, overflows, 0.2},
    {"subnormals", 500'000, subnormals, subnormal_or_zero_result, 0.2},
    {"signed_zeros", 100'000, signed_zeros, zero_result, 0.2},
    {"y2_floor_edges", 200'000, y2_floor_edges, y2_sum_below_normal_floats, 0.5},
};

// ---- comparing ----

// The stored values up to the first failing store, the escape test and R
// where the step formed it.
bool same_step(const StepOutput& expected, const StepOutput& actual) {
  if (actual.failure_site != expected.failure_site) return false;
  const int site = expected.failure_site;
  if (site != 708 && bits(actual.X2) != bits(expected.X2)) return false;
  if ((site == 0 || site == 781) && bits(actual.Y2) != bits(expected.Y2)) return false;
  if (site != 0) return true;
  return actual.escapes == expected.escapes &&
         (actual.certified || bits(actual.R) == bits(expected.R));
}

std::string describe(const StepInput& in, const StepOutput& expected, const StepOutput& actual) {
  std::ostringstream text;
  text << std::hexfloat << "X1 " << in.X1 << " Y1 " << in.Y1 << " X " << in.X << " Y " << in.Y
       << ": expected X2 " << expected.X2 << " Y2 " << expected.Y2 << " R " << expected.R
       << " site " << expected.failure_site << ", got X2 " << actual.X2 << " Y2 " << actual.Y2
       << " R " << actual.R << " site " << actual.failure_site
       << (actual.certified ? " (certified)" : "");
  return text.str();
}

constexpr std::size_t kernel_count = std::size(every_kernel);

struct Tally {
  std::uint64_t aimed = 0;
  std::uint64_t certified[kernel_count] = {};  // by kernel, indexed by its enumerator
  std::uint64_t mismatches = 0;
  std::string first_mismatch;
};

struct KernelMethod {
  Kernel kernel;
  StepMethod method;
};

std::vector<KernelMethod> kernel_methods() {
  std::vector<KernelMethod> kernels;
  for (Kernel kernel : emulating_kernels())
    for (StepMethod method : {StepMethod::certified, StepMethod::emulated})
      kernels.push_back({kernel, method});
  return kernels;
}

// The iteration never meets an infinite z or c; the constructions above can
// overshoot the ranges, and those inputs are drawn again.
bool finite(const StepInput& in) {
  return std::isfinite(in.X1) && std::isfinite(in.Y1) && std::isfinite(in.X) && std::isfinite(in.Y);
}

void check_chunk(const StepClass& step_class, std::uint64_t seed, std::size_t count, Tally& tally) {
  Random random{std::mt19937_64(seed)};
  std::vector<StepInput> inputs(count);
  for (StepInput& in : inputs) do
      in = step_class.make(random);
    while (!finite(in));
  std::vector<StepOutput> expected(count), actual(count);
  compute_steps(Kernel::reference, StepMethod::emulated, inputs, expected);
  if (step_class.aimed_at != nullptr)
    for (std::size_t i = 0; i < count; ++i)
      tally.aimed += step_class.aimed_at(inputs[i], expected[i]);
  for (const KernelMethod& kernel : kernel_methods()) {
    compute_steps(kernel.kernel, kernel.method, inputs, actual);
    for (std::size_t i = 0; i < count; ++i) {
      if (actual[i].certified) ++tally.certified[static_cast<std::size_t>(kernel.kernel)];
      if (same_step(expected[i], actual[i])) continue;
      if (tally.mismatches++ == 0)
        tally.first_mismatch =
            std::string(kernel_name(kernel.kernel)) +
            (kernel.method == StepMethod::certified ? " certified: " : " emulated: ") +
            describe(inputs[i], expected[i], actual[i]);
    }
  }
}

struct SingleStepTest : testing::TestWithParam<StepClass> {};

#ifndef MANDEL16_SINGLE_STEPS_DIVISOR
#define MANDEL16_SINGLE_STEPS_DIVISOR 1
#endif

TEST_P(SingleStepTest, EveryKernelStepsLikeTheReference) {
  // Fewer steps where the tests run slowly (under an emulator), but never fewer
  // than a few hundred.
  StepClass step_class = GetParam();
  step_class.count = std::max(step_class.count / MANDEL16_SINGLE_STEPS_DIVISOR,
                              std::min<std::size_t>(step_class.count, 200));
  const unsigned threads = std::max(1u, std::min(16u, std::thread::hardware_concurrency()));
  const std::size_t chunk = std::clamp<std::size_t>(step_class.count / (4 * threads), 16, 1 << 16);
  const std::size_t chunks = (step_class.count + chunk - 1) / chunk;
  std::atomic<std::size_t> next_chunk{0};
  std::vector<Tally> tallies(threads);
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      for (std::size_t c; (c = next_chunk++) < chunks;)
        check_chunk(step_class, 1000003 * c + std::hash<std::string>{}(step_class.name),
                    std::min(chunk, step_class.count - c * chunk), tallies[t]);
    });
  }
  for (std::thread& worker : workers) worker.join();

  Tally total;
  for (const Tally& tally : tallies) {
    total.aimed += tally.aimed;
    for (std::size_t k = 0; k < kernel_count; ++k) total.certified[k] += tally.certified[k];
    if (total.mismatches == 0) total.first_mismatch = tally.first_mismatch;
    total.mismatches += tally.mismatches;
  }
  EXPECT_EQ(total.mismatches, 0u) << "first: " << total.first_mismatch;
  const double count = static_cast<double>(step_class.count);
  if (step_class.aimed_at != nullptr) {
    EXPECT_GE(static_cast<double>(total.aimed) / count, step_class.least_share)
        << total.aimed << " of " << step_class.count
        << " steps are the cases the class is made for";
  }
  RecordProperty("aimed_share", std::to_string(static_cast<double>(total.aimed) / count));
  for (Kernel kernel : emulating_kernels())
    RecordProperty(std::string("certified_share_") + kernel_name(kernel),
                   std::to_string(
                       static_cast<double>(total.certified[static_cast<std::size_t>(kernel)]) /
                       count));
}

INSTANTIATE_TEST_SUITE_P(Classes, SingleStepTest, testing::ValuesIn(step_classes),
                         [](const testing::TestParamInfo<StepClass>& info) {
                           return std::string(info.param.name);
                         });

// Where orbits run, the plain double step settles nearly every step, also on
// the real axis, where Y2 is 0 at every step, and the emulation is rarely
// needed; the tie classes need it often.
TEST(CertifiedStep, SettlesOrbitStepsAndLeavesTiesToTheEmulation) {
  Random random{std::mt19937_64(7)};
  constexpr std::size_t count = 100'000;
  std::vector<StepInput> orbit(count), real_axis(count), ties(count);
  for (StepInput& in : orbit) {
    in = orbit_points(random);
    in.X1 *= 0.35f;  // so that the step stays inside the escape bound
    in.Y1 *= 0.35f;
    in.X *= 0.25;
    in.Y *= 0.25;
  }
  for (std::size_t i = 0; i < count; ++i)
    real_axis[i] = {.X1 = orbit[i].X1, .Y1 = 0, .X = orbit[i].X, .Y = 0};
  for (StepInput& in : ties) in = y2_ties(random);
  std::vector<StepOutput> out(count);
  for (Kernel kernel : emulating_kernels()) {
    for (const std::vector<StepInput>* settled : {&orbit, &real_axis}) {
      compute_steps(kernel, StepMethod::certified, *settled, out);
      EXPECT_GT(std::count_if(out.begin(), out.end(),
                              [](const StepOutput& o) { return o.certified; }),
                count * 999 / 1000)
          << kernel_name(kernel) << (settled == &real_axis ? " on the real axis" : "");
    }
    compute_steps(kernel, StepMethod::certified, ties, out);
    EXPECT_GT(std::count_if(out.begin(), out.end(),
                            [](const StepOutput& o) { return !o.certified; }),
              count / 10)
        << kernel_name(kernel);
  }
}

}  // namespace
}  // namespace mandel16::kernels
