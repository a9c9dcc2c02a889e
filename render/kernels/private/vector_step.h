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

#include "render/kernels/kernels.h"
#include "render/kernels/private/single_steps.h"
#include "render/kernels/private/vector_ops.h"
#include "core/site_numbers.h"

namespace mandel16::kernels::vector_kernel {

// R < 4 exactly when the extended sum X2^2 + Y2^2 is below 4 - 2^-23, where
// the tie goes to 4.
inline constexpr double escape_boundary = 0x1p2 - 0x1p-23;

// The part of the error bound of X2 that comes from the centre, the same for
// every step of a cell, is |X| times this.
inline constexpr double centre_error_factor = 0x1p-51;

// The lane masks of the certified step: vectors of all-ones lanes by default.
template <class Ops>
struct LaneMasks {
  using V = typename Ops::V;
  using Mask = V;
  static Mask less(V a, V b) { return Ops::less(a, b); }
  static Mask less_equal(V a, V b) { return Ops::less_equal(a, b); }
  static Mask equal(V a, V b) { return Ops::equal(a, b); }
  static Mask both(Mask a, Mask b) { return Ops::bit_and(a, b); }
  static unsigned bits(Mask mask) { return static_cast<unsigned>(Ops::mask_bits(mask)); }
};

template <class Ops>
  requires requires { typename Ops::Mask; }
struct LaneMasks<Ops> {
  using V = typename Ops::V;
  using Mask = typename Ops::Mask;
  static Mask less(V a, V b) { return Ops::less_mask(a, b); }
  static Mask less_equal(V a, V b) { return Ops::less_equal_mask(a, b); }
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
    out.site = Ops::select(
        Ops::equal(abs(out.X2), infinity), constant(site::after_x2),
        Ops::select(Ops::equal(abs(out.Y2), infinity), constant(site::after_y2),
                    Ops::bit_and(Ops::equal(out.R, infinity), constant(site::after_r))));
    return out;
  }

  // The distance from a float f to the rounding boundaries beside it, taken a
  // little short so that rounding in the tests against it cannot let a
  // doubtful case through: half an ulp of f, the smaller one below a power of
  // two (the binade of f (1 - 2^-24) gives it). Among the subnormals it is
  // less than the distance, which only settles fewer steps, and at zero it is
  // zero: the tests against it (at most the margin) settle only a step that is
  // exact there.
  static V rounding_margin(V rounded) {
    const V binade = Ops::bit_and(Ops::mul(rounded, constant(1 - 0x1p-24)), constant(__builtin_inf()));
    return Ops::mul(binade, constant(0x1p-24 - 0x1p-44));
  }

  static V centre_error(V X) { return Ops::mul(abs(X), constant(centre_error_factor)); }

  struct Certified {
    V X2, Y2;
    Mask inside;   // the step is exact and R < 4
    Mask escapes;  // R >= 4 for certain, and no store overflowed
  };

  // The step in plain double arithmetic with a proof of its rounding.
  //
  // A single exact sum rounded to 53 bits lies on the same side of every float
  // rounding boundary as its 64-bit rounding, or both lie on it: the
  // boundaries are on both grids. So V = fl(2 X1 Y1 + Y) settles Y2 when V - Y2
  // is inside the margin, and with X2 and Y2 settled, fl(X2^2 + Y2^2) below
  // 4 - 2^-23 settles R < 4, above it R >= 4 (below 2^127, R fits a float).
  //
  // X2 rounds twice to 64 bits: D = fl(X1^2 - Y1^2) is within
  // 2^-52.9 |D| of round64(X1^2 - Y1^2), and the 53- and 64-bit roundings of
  // the sum V with X within 2^-53 |V| of each other, |V| <= (|D| + |X|)(1 + 2^-53).
  // 2^-50 |D| + 2^-51 |X| bounds the whole error with room to spare.
  static Certified certified_step(V X1, V Y1, V X, V Y, V X_error) {
    Certified out;
    const V D = Ops::mul_sub(X1, X1, Ops::mul(Y1, Y1));
    const V sum_x = Ops::add(D, X);
    out.X2 = Ops::to_float(sum_x);
    const V error_x = Ops::mul_add(abs(D), constant(0x1p-50), X_error);
    const Mask settled_x =
        Masks::less_equal(Ops::add(abs(Ops::sub(sum_x, out.X2)), error_x), rounding_margin(out.X2));

    const V sum_y = Ops::mul_add(Ops::add(X1, X1), Y1, Y);
    out.Y2 = Ops::to_float(sum_y);
    const Mask settled_y = Masks::less_equal(abs(Ops::sub(sum_y, out.Y2)), rounding_margin(out.Y2));

    const V sum_r = Ops::mul_add(out.X2, out.X2, Ops::mul(out.Y2, out.Y2));
    const Mask settled = Masks::both(settled_x, settled_y);
    out.inside = Masks::both(settled, Masks::less(sum_r, constant(escape_boundary)));
    out.escapes = Masks::both(Masks::both(settled, Masks::less(constant(escape_boundary), sum_r)),
                              Masks::less(sum_r, constant(0x1p127)));
    return out;
  }
};

// One step for each input, for comparing the arithmetic step by step.
template <class Ops>
void compute_steps(const StepInput* inputs, StepOutput* outputs, std::size_t count, StepMethod method) {
  using A = Arithmetic<Ops>;
  using V = typename Ops::V;
  constexpr int width = Ops::width;
  for (std::size_t first = 0; first < count; first += width) {
    alignas(64) double x1[width], y1[width], x[width], y[width];
    for (int lane = 0; lane < width; ++lane) {
      const StepInput* in = first + lane < count ? &inputs[first + lane] : inputs;
      x1[lane] = in->X1;
      y1[lane] = in->Y1;
      x[lane] = in->X;
      y[lane] = in->Y;
    }
    const V X1 = Ops::load(x1), Y1 = Ops::load(y1), X = Ops::load(x), Y = Ops::load(y);
    alignas(64) double x2[width], y2[width], r[width], site[width];
    alignas(64) double fast_x2[width], fast_y2[width];
    const typename A::Exact exact = A::exact_step(X1, Y1, X, Y);
    Ops::store(x2, exact.X2);
    Ops::store(y2, exact.Y2);
    Ops::store(r, exact.R);
    Ops::store(site, exact.site);
    const typename A::Certified fast = A::certified_step(X1, Y1, X, Y, A::centre_error(X));
    Ops::store(fast_x2, fast.X2);
    Ops::store(fast_y2, fast.Y2);
    const bool certified = method == StepMethod::certified;
    const unsigned inside = certified ? A::Masks::bits(fast.inside) : 0;
    const unsigned escapes = certified ? A::Masks::bits(fast.escapes) : 0;
    for (int lane = 0; lane < width && first + lane < count; ++lane) {
      StepOutput& out = outputs[first + lane];
      out.certified = ((inside | escapes) >> lane) & 1;
      if (out.certified) {
        out.X2 = static_cast<float>(fast_x2[lane]);
        out.Y2 = static_cast<float>(fast_y2[lane]);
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
