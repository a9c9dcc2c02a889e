#pragma once

// The vector kernels' step, written once over an instruction set's
// operations `Ops` (VectorKernelOps, vector_ops.h): the exact emulation of the
// extended arithmetic, and the certified plain-double step.
//
// Every template here is instantiated with an Ops type that each kernel's
// translation unit declares in an unnamed namespace, so the instantiations
// stay inside that translation unit and keep its instruction set. For the same
// reason this header defines nothing that is not a template over Ops, and the
// code uses no library templates: an out-of-line copy compiled for AVX2 could
// otherwise be picked by the linker for callers on any processor.
//
// Floats are carried as doubles, which hold them exactly; the product of two
// floats is exact in a double.

#include <cstddef>

#include "core/site_numbers.h"
#include "render/kernels/kernels.h"
#include "render/kernels/private/single_steps.h"
#include "render/kernels/private/vector_ops.h"

namespace mandel16::kernels::vector_kernel {

// R < 4 exactly when the extended sum X2^2 + Y2^2 is below 4 - 2^-23, where
// the tie goes to 4.
inline constexpr double escape_boundary = 0x1p2 - 0x1p-23;

// The certified step leaves to the emulation every X2 whose double sum lies
// within 2^tie_zone_exponent of its 53-bit ulps of a float rounding boundary,
// or cancels more than 2^(tie_zone_exponent - 1) times (see certified_step).
inline constexpr int tie_zone_exponent = 12;

// The lane masks of the certified step, which gather the lanes whose step is
// proven as each test passes: `all` of them to start with, then those where
// `a` has some of `bits` set, where a >= b or where a < b (and where a != b as
// doubles, for the cycle watch's point, NaNs unequal). The compared values
// are non-negative doubles or NaNs of either sign, compared by their bit
// patterns as signed 64-bit integers, which orders non-negative doubles as
// their values. By default a mask is a vector read by its lanes' sign bits: a
// comparison's all-ones lanes, the sign of a difference of patterns (negative
// exactly when the first is less, both being below 2^63 in magnitude), or 0
// less a pattern below 2^63 (negative exactly when that is not zero).
template <class Ops>
struct LaneMasks {
  using V = typename Ops::V;
  using Mask = V;
  static Mask all() { return Ops::broadcast(-0.0); }
  static Mask with_some_bits(Mask m, V a, V bits) {
    return Ops::bit_and(m, Ops::sub_integers(Ops::broadcast(0.0), Ops::bit_and(a, bits)));
  }
  static Mask at_least(Mask m, V a, V b) { return Ops::and_not(Ops::sub_integers(a, b), m); }
  static Mask below(Mask m, V a, V b) { return Ops::bit_and(m, Ops::sub_integers(a, b)); }
  static Mask unequal(Mask m, V a, V b) { return Ops::bit_and(m, Ops::not_equal(a, b)); }
  static Mask equal(V a, V b) { return Ops::equal(a, b); }
  static Mask both(Mask a, Mask b) { return Ops::bit_and(a, b); }
  static unsigned bits(Mask mask) { return static_cast<unsigned>(Ops::mask_bits(mask)); }
};

template <class Ops>
  requires requires { typename Ops::Mask; }
struct LaneMasks<Ops> {
  using V = typename Ops::V;
  using Mask = typename Ops::Mask;
  static Mask all() { return Ops::every_lane; }
  static Mask with_some_bits(Mask m, V a, V bits) { return Ops::with_some_bits(m, a, bits); }
  static Mask at_least(Mask m, V a, V b) { return Ops::at_least(m, a, b); }
  static Mask below(Mask m, V a, V b) { return Ops::below(m, a, b); }
  static Mask unequal(Mask m, V a, V b) { return Ops::unequal(m, a, b); }
  static Mask equal(V a, V b) { return Ops::equal_mask(a, b); }
  static Mask both(Mask a, Mask b) { return Ops::both(a, b); }
  static unsigned bits(Mask mask) { return static_cast<unsigned>(Ops::mask_bits(mask)); }
};

template <class Ops>
struct Arithmetic {
  using V = typename Ops::V;
  using Masks = LaneMasks<Ops>;
  using Mask = typename Masks::Mask;

  static V constant(double value) { return Ops::broadcast(value); }
  static V abs(V a) { return Ops::and_not(constant(-0.0), a); }
  static V negative(V a) { return Ops::less(a, constant(0.0)); }

  // s = fl(a + b) and s + e = a + b exactly.
  static void two_sum(V a, V b, V& s, V& e) {
    s = Ops::add(a, b);
    const V b_part = Ops::sub(s, a);
    e = Ops::add(Ops::sub(a, Ops::sub(s, b_part)), Ops::sub(b, b_part));
  }

  // s = fl(a - b) and s + e = a - b exactly.
  static void two_difference(V a, V b, V& s, V& e) {
    s = Ops::sub(a, b);
    const V b_part = Ops::sub(s, a);
    e = Ops::sub(Ops::sub(a, Ops::sub(s, b_part)), Ops::add(b, b_part));
  }

  // For a pair with U = fl(U + W): U itself where `inexact` is clear or U is
  // odd, else U's neighbour toward W, which is odd. Where `inexact` tells
  // whether the value the pair stands for lies off the 53-bit grid, that is the
  // value rounded to odd at 53 bits. On the bit patterns: toward larger
  // magnitude the odd neighbour is U | 1, toward smaller (U - 1) | 1, and both
  // leave an odd U as it is.
  static V odd_toward(V U, V W, V inexact) {
    const V toward_zero = Ops::bit_and(inexact, Ops::bit_xor(negative(U), negative(W)));
    const V lowest_bit = Ops::bit_and(inexact, constant(0x1p-1074));
    return Ops::bit_or(Ops::add_integers(U, toward_zero), lowest_bit);
  }

  // The pair (U, W) with U = fl(U + W), rounded to the 64-bit significand to
  // nearest-even and then to odd at 53 bits. U lies on the 64-bit grid; the
  // rounding keeps U exactly when |W| is at most half of U's 64-bit ulp (the
  // tie goes to U, which is even at 64 bits), and where W pulls U below a power
  // of two the ulp is that of the binade below. Adding 2^11 W to U in double
  // draws the same line for an even U: it comes back to U exactly then. An odd
  // U stays U either way.
  static V round_64_then_odd(V U, V W) {
    const V back = Ops::mul_add(W, constant(0x1p11), U);
    return odd_toward(U, W, Ops::not_equal(back, U));
  }

  // With D = fl(a) and D + e = a exactly: e rounded to the 64-bit grid of a,
  // so that D + result = round64(a). The 64-bit ulp of D's binade is 2^-63 of
  // its power of two, one binade lower where e pulls a below a power of two;
  // adding and taking away 1.5 * 2^52 of that ulp rounds e to its multiples,
  // ties to the even multiple, which is the even 64-bit significand since D is
  // a multiple of 2^11 ulps. D is zero (and so is e) or at least 2^-298 here.
  static V round_error_to_64(V D, V e) {
    const V power = Ops::bit_and(D, constant(__builtin_inf()));
    const V below = Ops::bit_and(Ops::equal(abs(D), power), Ops::bit_xor(negative(D), negative(e)));
    const V shifter = Ops::mul(power, Ops::select(below, constant(0x3p-13), constant(0x3p-12)));
    return Ops::sub(Ops::add(e, shifter), shifter);
  }

  struct Exact {
    V X2, Y2, R;
    V site;  // 0, or the site of the step's first overflowing store
  };

  // The step in extended arithmetic, emulated exactly. Each sum is formed as
  // an exact pair, rounded to 64 bits and on to odd at 53, and converted to
  // float once: rounding to odd at 53 bits and then to nearest at 24 is the
  // same as rounding the 64-bit value to 24 bits (subnormals and overflow too).
  //
  // X2: d = round64(X1^2 - Y1^2) is carried as the pair D + e'. The sum
  // d + X = S + f + e' with (S, f) = TwoSum(D, X); f + e' is exact in a double
  // unless X is far smaller than D or far larger, and there its rounding to odd
  // at 53 bits keeps every 64-bit rounding boundary around S on the same side.
  // So S + rto53(f + e') rounds to 64 bits as d + X does.
  static Exact exact_step(V X1, V Y1, V X, V Y) {
    Exact out;
    V D, e, S, f, G, g, U, W;
    two_difference(Ops::mul(X1, X1), Ops::mul(Y1, Y1), D, e);
    two_sum(D, X, S, f);
    two_sum(f, round_error_to_64(D, e), G, g);
    two_sum(S, odd_toward(G, g, Ops::not_equal(g, constant(0.0))), U, W);
    out.X2 = Ops::to_float(round_64_then_odd(U, W));

    two_sum(Ops::mul(Ops::add(X1, X1), Y1), Y, U, W);
    out.Y2 = Ops::to_float(round_64_then_odd(U, W));

    two_sum(Ops::mul(out.X2, out.X2), Ops::mul(out.Y2, out.Y2), U, W);
    out.R = Ops::to_float(round_64_then_odd(U, W));

    // A float rounding of a finite value is infinite exactly when the store
    // overflows.
    const V infinity = constant(__builtin_inf());
    out.site = Ops::select(Ops::equal(abs(out.X2), infinity), constant(site::after_x2),
                           Ops::select(Ops::equal(abs(out.Y2), infinity), constant(site::after_y2),
                                       Ops::bit_and(Ops::equal(out.R, infinity),
                                                    constant(site::after_r))));
    return out;
  }

  // A bit pattern as a double, for the arithmetic on the bits of the sums.
  static V pattern(unsigned long long bits) { return constant(__builtin_bit_cast(double, bits)); }

  // The 29 bits of a double's significand below a float's, and the highest of
  // them, half a float ulp.
  static constexpr unsigned long long below_float = (1ull << 29) - 1, half_float_ulp = 1ull << 28;

  // A double's pattern plus half a float ulp, and from that the double
  // rounded to a float's 24 bits (see 4 in certified_step).
  static V raised(V a) { return Ops::add_integers(a, pattern(half_float_ulp)); }
  static V float_of_raised(V raised_pattern) {
    return Ops::and_not(pattern(below_float), raised_pattern);
  }

  // The least X2^2 that the certified step settles for a cell centred at X
  // (see 7 in certified_step): above (2^(1 - tie_zone_exponent) |X| +
  // 2^-126)^2 by a factor of more than (1 + 2^-23)^2. The product with |X| is
  // exact unless it falls below the double normal range, where its error is
  // far below the sum's ulp; the sum and the squares round to nearest, each
  // within a factor of 1 + 2^-53 (the square lies far inside the normal
  // range, or overflows, which settles nothing); 1 + 2^-20 outweighs them all.
  static double x2_square_floor(double X) {
    const double least_sum = __builtin_fabs(X) * (2.0 / (1 << tie_zone_exponent)) + 0x1p-126;
    return least_sum * least_sum * (1 + 0x1p-20);
  }

  // From this |Y| on, the cells centred at Y need no floor of Y2^2 (see 5 in
  // certified_step).
  static constexpr double least_unfloored_Y = 0x1p-97;

  // The least Y2^2 that the certified step settles for a cell centred at Y
  // whose z has the imaginary part Y1 (see 5 in certified_step): just above
  // 2^-252; or 0 where no Y2 needs it, from |Y| = least_unfloored_Y on and on
  // the real axis, where Y = Y1 = 0 keeps Y2 at zero at every step.
  static double y2_square_floor(double Y, double Y1) {
    const bool unfloored = __builtin_fabs(Y) >= least_unfloored_Y || (Y == 0 && Y1 == 0);
    return unfloored ? 0.0 : 0x1.0000000000001p-252;
  }

  struct Certified {
    V X2, Y2;
    V X2_square, Y2_square;  // exact where the step settles
    Mask inside;             // the step is exact and R < 4
    Mask escapes;            // R >= 4 for certain, and no store overflowed
  };

  // The step in plain double arithmetic with a proof of its rounding, from z
  // and its squares X1_square = X1^2 and Y1_square = Y1^2, which a step hands
  // on to the next. `X2_floor` is x2_square_floor(X) and `Y2_floor`
  // y2_square_floor(Y, Y1), or both 0 in an idle lane, where z = c = 0 and
  // every sum is an exact +0, which the step settles. Without `test_y_floor`
  // the step leaves out the test of Y2_square, which passes wherever Y2_floor
  // is 0 (see 9).
  //
  // Write rnd53 and rnd64 for rounding to nearest-even on the 53-bit (double)
  // and 64-bit (extended) grids, u = ulp53(s) for the 53-bit ulp of the
  // binade of a double s, L(s) for the 29 lowest bits of its significand, and
  // B for the float rounding boundaries: the midpoints between neighbouring
  // floats, subnormal ones included, and the overflow threshold 0x1.ffffffp127,
  // beyond which a float store overflows. The tests below are on bit
  // patterns (see LaneMasks), and a lane is proven when every test passes.
  //
  // 1. A float rounding of a value off B depends only on the gap between
  //    boundaries that it lies in.
  // 2. Every boundary has at most 25 significant bits and lies at or above
  //    2^-150, so it lies on both grids; at or above 2^-126 it is an odd
  //    multiple of 2^(e-24) for its binary exponent e: L = 2^28.
  // 3. One exact sum t, rounded once to each grid: if v = rnd53(t) is not in B,
  //    rnd64(t) lies strictly on v's side of every m in B. Both roundings are
  //    monotonic and keep m, so neither passes m; and rnd64(t) = m would put
  //    t within half a 64-bit ulp of m, well within half a 53-bit ulp, where
  //    rnd53(t) = m. By 1, v and rnd64(t) round to the same float.
  // 4. The rounding: for a double s with |s| >= 2^-126, adding 2^28 to its
  //    pattern and clearing the 29 lowest bits gives s rounded to 24
  //    significant bits, ties away from zero; a carry out of the significand
  //    raises the exponent, as rounding up to a power of two does. Off B and
  //    below the threshold that is the float nearest s, the hardware's
  //    rounding; beyond the threshold a double of at least 2^128 (an overflow
  //    there never settles: see 9). Zero stays zero, sign and all, and so
  //    does a double of at most 23 significant bits. Below 2^-126 floats are
  //    sparser, and other nonzero sums there are left to the emulation.
  //    Either way the result r, on the 24-bit grid, has |r| <= |s| (1 +
  //    2^-23); and a nonzero |s| below 2^-126 gives |r| <= 2^-126, or |r| <
  //    2^-1021 where s is below the double normal range.
  // 5. Y2: (X1 + X1) Y1 is exact in a double (24-bit factors), so sum_y =
  //    rnd53(t) for the t whose rnd64 the extended step stores; t is a
  //    multiple of 2^-1074, zero only where sum_y is, and then both are the
  //    same zero (an exact zero sum has the same sign in the extended, the
  //    double and the fused additions). With 2 and 3, Y2 is exact unless
  //    L(sum_y) = 2^28, the tie the pattern plus 2^28 shows by its 29 lowest
  //    bits all clear, or 0 < |sum_y| < 2^-126.
  //    (a) From |Y| = 2^-97 on, such a sum is a float. Write X1 = m 2^q and
  //    Y1 = n 2^r with integers |m|, |n| < 2^24 and q, r >= -149. Where
  //    |2 X1 Y1| < |Y|/2, |t| > |Y|/2 >= 2^-98, far above. Otherwise 2^-98 <=
  //    |2 m n| 2^(q+r) < 2^(49+q+r), so q + r >= -146 and 2 X1 Y1 is a
  //    multiple of 2^-145, while Y, at least 2^-97, is one of 2^-149: so is
  //    t. Such a t below 2^-126 has at most 23 significant bits: sum_y = t,
  //    which the store and, by 4, the rounding keep, and Y2^2 is exact (a
  //    square of a float). On the real axis Y = Y1 = 0 makes t a zero, and
  //    Y2 = Y1 = 0 at every step after. In both cases Y2_floor is 0.
  //    (b) Elsewhere, by 4 such a sum gives Y2^2 <= 2^-252 (rounded, where it
  //    is below the double normal range: 0 or at most 2^-1022), and so does
  //    sum_y = 0, while Y2^2 is exact above 2^-252 (the square of a 24-bit
  //    value at least 2^-126): Y2^2 >= Y2_floor, just above 2^-252, settles
  //    Y2.
  // 6. X2: D = rnd53(X1^2 - Y1^2) (the squares are exact), while the extended
  //    step stores the float of rnd64(t) for t = d + X, d = rnd64(X1^2 - Y1^2).
  //    With s = sum_x = rnd53(D + X):
  //      |D - d| <= ulp53(D) (1 + 2^-11) / 2,   |s - t| <= u/2 + |D - d|.
  // 7. Cancellation: let k = tie_zone_exponent and l = 2^(1-k) |X| + 2^-126.
  //    X2 is s rounded to 24 bits (see 8), so by 4, X2^2 >= X2_floor > l^2
  //    (1 + 2^-23)^2 means |s| > l (X2^2 is exact then: a square of a 24-bit
  //    value, far inside the normal range; smaller or NaN, the test fails).
  //    So a settled s has |s| >= 2^-126 and |X| <= 2^(k-1) |s|, and for
  //    2^e <= |s| < 2^(e+1), |D| <= |s| + u/2 + |X| < 2^(e+k+1): ulp53(D) <=
  //    2^k u, and by 6 |s - t| <= (1/2 + 2^(k-1) (1 + 2^-11)) u. Steps that
  //    cancel more, and sums below 2^-126, go to the emulation.
  // 8. The tie zone: a settled s has 2^-126 <= |s|, and |s| < 2^64 (or else
  //    X2^2 >= 2^128 and R does not settle), so the floats beside s are 2^29 u
  //    apart and the boundary between them lies where L would be 2^28; the
  //    boundaries beyond s's binade are at least 2^27 u away. The pattern plus
  //    2^28 + 2^k has bits k+1 to 28 all clear exactly when
  //    2^28 - 2^k <= L(s) < 2^28 + 2^k; otherwise every m in B has
  //    |s - m| >= 2^k u. That exceeds |s - t| from 7 plus half a 64-bit ulp
  //    of m (below 2^-64 (|s| + |s - m|)), so rnd64(t) lies strictly on s's
  //    side of every m. Clearing the 29 lowest bits of that same pattern
  //    rounds s as 4 does, but with L(s) from 2^28 - 2^k on rounding up: it
  //    differs from 4 only inside the zone. So by 1 and 4 X2 is exact.
  // 9. R: with X2 and Y2 exact, sum_r = rnd53(X2^2 + Y2^2) rounds one exact
  //    sum (both squares exact: see 5 and 7), and sum_r >= +0.
  //    4 - 2^-23 is in B, where R's tie goes to 4: by 3 sum_r below it settles
  //    R < 4, above it R >= 4, and below 2^127 R fits a float. A settled step
  //    has R < 2^127, so X2 and Y2 are finite floats: no store overflowed.
  //    X2^2 and Y2^2 are the next step's X1^2 and Y1^2. (Squares that pass
  //    the tests of 5 and 7 have non-negative patterns, or are NaNs of
  //    positive sign, and so does their sum: no negative NaN passes for a
  //    sum_r below 4 - 2^-23.) Y2 is never a NaN: sum_y is a double, whose
  //    rounding by 4 is a double or an infinity; so Y2^2 is at least +0, or
  //    +infinity, and passes a Y2_floor of 0.
  template <bool test_y_floor = true>
  static Certified certified_step(V X1, V Y1, V X1_square, V Y1_square, V X, V Y, V X2_floor,
                                  V Y2_floor) {
    constexpr int k = tie_zone_exponent;
    Certified out;
    const V sum_x = Ops::add(Ops::sub(X1_square, Y1_square), X);
    const V raised_x = Ops::add_integers(sum_x, pattern(half_float_ulp + (1ull << k)));
    out.X2 = float_of_raised(raised_x);
    const V sum_y = Ops::mul_add(Ops::add(X1, X1), Y1, Y);
    const V raised_y = raised(sum_y);
    out.Y2 = float_of_raised(raised_y);
    out.X2_square = Ops::mul(out.X2, out.X2);
    out.Y2_square = Ops::mul(out.Y2, out.Y2);
    const V sum_r = Ops::add(out.X2_square, out.Y2_square);

    Mask proven =
        Masks::with_some_bits(Masks::all(), raised_x, pattern(below_float - ((2ull << k) - 1)));
    proven = Masks::with_some_bits(proven, raised_y, pattern(below_float));
    proven = Masks::at_least(proven, out.X2_square, X2_floor);
    if constexpr (test_y_floor) proven = Masks::at_least(proven, out.Y2_square, Y2_floor);
    out.inside = Masks::below(proven, sum_r, constant(escape_boundary));
    out.escapes = Masks::below(Masks::below(proven, constant(escape_boundary), sum_r), sum_r,
                               constant(0x1p127));
    return out;
  }

  // The same from z alone.
  template <bool test_y_floor = true>
  static Certified certified_step(V X1, V Y1, V X, V Y, V X2_floor, V Y2_floor) {
    return certified_step<test_y_floor>(X1, Y1, Ops::mul(X1, X1), Ops::mul(Y1, Y1), X, Y, X2_floor,
                                        Y2_floor);
  }

  // The float a certified lane carries on as a double, or a NaN where that
  // double is no float, which the next step would take as it is.
  static float carried_float(double carried) {
    const float rounded = static_cast<float>(carried);
    return static_cast<double>(rounded) == carried ? rounded : __builtin_nanf("");
  }
};

// One step for each input, for comparing the arithmetic step by step.
template <class Ops>
void compute_steps(const StepInput* inputs, StepOutput* outputs, std::size_t count,
                   StepMethod method) {
  using A = Arithmetic<Ops>;
  using V = typename Ops::V;
  constexpr int width = Ops::width;
  for (std::size_t first = 0; first < count; first += width) {
    alignas(64) double x1[width], y1[width], x[width], y[width], x2_floor[width], y2_floor[width];
    for (int lane = 0; lane < width; ++lane) {
      const StepInput* in = first + lane < count ? &inputs[first + lane] : inputs;
      x1[lane] = in->X1;
      y1[lane] = in->Y1;
      x[lane] = in->X;
      y[lane] = in->Y;
      x2_floor[lane] = A::x2_square_floor(in->X);
      y2_floor[lane] = A::y2_square_floor(in->Y, in->Y1);
    }
    const V X1 = Ops::load(x1), Y1 = Ops::load(y1), X = Ops::load(x), Y = Ops::load(y);
    alignas(64) double x2[width], y2[width], r[width], site[width];
    alignas(64) double fast_x2[width], fast_y2[width];
    const typename A::Exact exact = A::exact_step(X1, Y1, X, Y);
    Ops::store(x2, exact.X2);
    Ops::store(y2, exact.Y2);
    Ops::store(r, exact.R);
    Ops::store(site, exact.site);
    // As the lanes take it: without the test of Y2's floor where no lane
    // needs it.
    bool floored = false;
    for (int lane = 0; lane < width; ++lane) floored |= y2_floor[lane] != 0;
    const V X2_floor = Ops::load(x2_floor), Y2_floor = Ops::load(y2_floor);
    const typename A::Certified fast =
        floored ? A::certified_step(X1, Y1, X, Y, X2_floor, Y2_floor)
                : A::template certified_step<false>(X1, Y1, X, Y, X2_floor, Y2_floor);
    Ops::store(fast_x2, fast.X2);
    Ops::store(fast_y2, fast.Y2);
    const bool certified = method == StepMethod::certified;
    const unsigned inside = certified ? A::Masks::bits(fast.inside) : 0;
    const unsigned escapes = certified ? A::Masks::bits(fast.escapes) : 0;
    for (int lane = 0; lane < width && first + lane < count; ++lane) {
      StepOutput& out = outputs[first + lane];
      out.certified = ((inside | escapes) >> lane) & 1;
      if (out.certified) {
        out.X2 = A::carried_float(fast_x2[lane]);
        out.Y2 = A::carried_float(fast_y2[lane]);
        out.R = __builtin_nanf("");
        out.escapes = (escapes >> lane) & 1;
        out.failure_site = 0;
      } else {
        out.X2 = static_cast<float>(x2[lane]);
        out.Y2 = static_cast<float>(y2[lane]);
        out.R = static_cast<float>(r[lane]);
        out.failure_site = static_cast<int>(site[lane]);
        out.escapes = !(r[lane] < 4);
      }
    }
  }
}

}  // namespace mandel16::kernels::vector_kernel
