#pragma once

// The vector kernels' arithmetic and lane machinery, written once over an
// instruction set's operations `Ops` (see sse2_kernel.cpp, avx2_kernel.cpp).
//
// Every template here is instantiated with an Ops type that each kernel's
// translation unit declares in an unnamed namespace, so the instantiations
// stay inside that translation unit and keep its instruction set. For the same
// reason this header defines nothing that is not a template over Ops, and the
// code uses no library templates: an out-of-line copy compiled for AVX2 could
// otherwise be picked by the linker for callers on any processor.
//
// Ops provides, for vectors V of Ops::width doubles:
//   broadcast, load, store (aligned), add, sub, mul, max,
//   mul_add(a, b, c) = a*b + c and mul_sub(a, b, c) = a*b - c, used only where
//     a*b is exact, so that fused and unfused forms round alike,
//   bit_and, bit_or, bit_xor, and_not(a, b) = ~a & b,
//   less, equal, not_equal (all-ones masks), select(mask, a, b), mask_bits,
//   add_integers (of the 64-bit patterns), to_float (round to float and widen
//   back, one hardware rounding).
//
// Floats are carried as doubles, which hold them exactly; the product of two
// floats is exact in a double.

#include <cstddef>
#include <cstdint>

#include "render/kernels/cell_progress.h"
#include "render/kernels/escape_cells.h"
#include "render/kernels/single_steps.h"
#include "screen/site_numbers.h"

namespace mandel16::kernels::vector_kernel {

// R < 4 exactly when the extended sum X2^2 + Y2^2 is below 4 - 2^-23, where
// the tie goes to 4.
inline constexpr double escape_boundary = 0x1p2 - 0x1p-23;

template <class Ops>
struct Arithmetic {
  using V = typename Ops::V;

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

  // The step in extended arithmetic, emulated exactly.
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

  // Whether the float rounding f = fl24(V) of the plain double V is certainly
  // that of the extended value: V - f is exact, and adding `error` to it must
  // stay short of the rounding boundaries beside f, half an ulp of f away
  // (2^-150 among the subnormals). The binade of f (1 - 2^-24) gives that half
  // ulp, taking the smaller one below a power of two. It is taken a little
  // short, so that rounding in this test cannot let a doubtful case through.
  static V rounding_settled(V value, V rounded, V error) {
    const V binade = Ops::bit_and(Ops::mul(rounded, constant(1 - 0x1p-24)), constant(__builtin_inf()));
    const V margin = Ops::max(Ops::mul(binade, constant(0x1p-24 - 0x1p-44)), constant(0x1p-150 - 0x1p-170));
    return Ops::less(Ops::add(abs(Ops::sub(value, rounded)), error), margin);
  }

  struct Certified {
    V X2, Y2;
    V inside;   // the step is exact and R < 4
    V escapes;  // R >= 4 for certain, and no store overflowed
  };

  // The step in plain double arithmetic with a proof of its rounding.
  //
  // A single exact sum rounded to 53 bits lies on the same side of every float
  // rounding boundary as its 64-bit rounding, or both lie on it: the
  // boundaries are on both grids. So fl(2 X1 Y1 + Y) settles Y2 unless it is a
  // boundary itself, and with X2 and Y2 settled, fl(X2^2 + Y2^2) below
  // 4 - 2^-23 settles R < 4, above it R >= 4 (below 2^127, R fits a float).
  //
  // X2 rounds twice to 64 bits: D = fl(X1^2 - Y1^2) is within
  // 2^-52.9 |D| of round64(X1^2 - Y1^2), and the 53- and 64-bit roundings of
  // the sum with X within 2^-53 |V| of each other. The error bound doubles that.
  static Certified certified_step(V X1, V Y1, V X, V Y) {
    Certified out;
    const V D = Ops::mul_sub(X1, X1, Ops::mul(Y1, Y1));
    const V sum_x = Ops::add(D, X);
    out.X2 = Ops::to_float(sum_x);
    const V error_x = Ops::mul(Ops::add(abs(D), abs(sum_x)), constant(0x1p-51));

    const V sum_y = Ops::mul_add(Ops::add(X1, X1), Y1, Y);
    out.Y2 = Ops::to_float(sum_y);

    const V sum_r = Ops::mul_add(out.X2, out.X2, Ops::mul(out.Y2, out.Y2));
    const V settled = Ops::bit_and(rounding_settled(sum_x, out.X2, error_x),
                                   rounding_settled(sum_y, out.Y2, constant(0.0)));
    out.inside = Ops::bit_and(settled, Ops::less(sum_r, constant(escape_boundary)));
    out.escapes = Ops::bit_and(Ops::bit_and(settled, Ops::less(constant(escape_boundary), sum_r)),
                               Ops::less(sum_r, constant(0x1p127)));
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
    alignas(32) double x1[width], y1[width], x[width], y[width];
    for (int lane = 0; lane < width; ++lane) {
      const StepInput* in = first + lane < count ? &inputs[first + lane] : inputs;
      x1[lane] = in->X1;
      y1[lane] = in->Y1;
      x[lane] = in->X;
      y[lane] = in->Y;
    }
    const V X1 = Ops::load(x1), Y1 = Ops::load(y1), X = Ops::load(x), Y = Ops::load(y);
    alignas(32) double x2[width], y2[width], r[width], site[width], inside[width], escapes[width];
    alignas(32) double fast_x2[width], fast_y2[width];
    const typename A::Exact exact = A::exact_step(X1, Y1, X, Y);
    Ops::store(x2, exact.X2);
    Ops::store(y2, exact.Y2);
    Ops::store(r, exact.R);
    Ops::store(site, exact.site);
    const typename A::Certified fast = A::certified_step(X1, Y1, X, Y);
    Ops::store(fast_x2, fast.X2);
    Ops::store(fast_y2, fast.Y2);
    const bool certified = method == StepMethod::certified;
    Ops::store(inside, certified ? fast.inside : A::constant(0.0));
    Ops::store(escapes, certified ? fast.escapes : A::constant(0.0));
    for (int lane = 0; lane < width && first + lane < count; ++lane) {
      StepOutput& out = outputs[first + lane];
      out.certified = inside[lane] != 0 || escapes[lane] != 0;
      if (out.certified) {
        out.X2 = static_cast<float>(fast_x2[lane]);
        out.Y2 = static_cast<float>(fast_y2[lane]);
        out.R = __builtin_nanf("");
        out.escapes = escapes[lane] != 0;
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

// Cells iterated in `vectors` vectors of lanes: each lane holds one cell, and
// a lane whose cell is settled, or out of budget, takes the next running cell.
// The lanes step together in stretches without any per-lane bookkeeping: a
// stretch ends after as many steps as the nearest event of any lane (limit,
// budget, cycle-watch save) allows, or at a step that needs attention (an
// escape, a step the certified arithmetic cannot settle, an overflow, a
// repeated z), which is then finished lane by lane. The lanes count their
// steps on the group's clock.
template <class Ops, int vectors, bool certified, bool watch_cycles>
class LaneGroup {
 public:
  LaneGroup(EscapeCell* cells, std::size_t count, const RunLimits& limits)
      : next_(cells), end_(cells + count), limits_(limits) {}

  void run() {
    for (int lane = 0; lane < lanes; ++lane) refill(lane);
    while (active_ > 0) {
      std::uint64_t next_event = UINT64_MAX;
      for (int lane = 0; lane < lanes; ++lane)
        if (cell_[lane] != nullptr && event_at_[lane] < next_event) next_event = event_at_[lane];
      const Attention attention = advance(next_event - clock_);
      if (attention.lanes != 0) finish_pending(attention);
      pass_events();
    }
  }

 private:
  using A = Arithmetic<Ops>;
  using V = typename Ops::V;
  static constexpr int width = Ops::width;
  static constexpr int lanes = vectors * width;
  static constexpr unsigned vector_bits = (1u << width) - 1;
  static_assert(lanes <= 32, "attention bits are kept in an unsigned");

  struct Attention {
    unsigned lanes = 0;    // the lanes whose pending step needs attention
    unsigned escapes = 0;  // of those, the ones that escape for certain
  };

  // Steps every lane up to `stretch` times, and advances the clock by the
  // plain steps. Returns the attention that the step after them needs, none
  // when all `stretch` steps were plain. The pending step's results are left
  // in x2_, y2_ (and r_, site_ when every step is emulated).
  Attention advance(std::uint64_t stretch) {
    V X1[vectors], Y1[vectors];
    for (int k = 0; k < vectors; ++k) {
      X1[k] = Ops::load(x1_ + k * width);
      Y1[k] = Ops::load(y1_ + k * width);
    }
    Attention attention;
    std::uint64_t step = 0;
    for (; step < stretch; ++step) {
      V X2[vectors], Y2[vectors];
      [[maybe_unused]] V R[vectors], site[vectors];  // kept by the emulated step only
      for (int k = 0; k < vectors; ++k) {
        unsigned bits;
        if constexpr (certified) {
          const typename A::Certified next =
              A::certified_step(X1[k], Y1[k], Ops::load(cx_ + k * width), Ops::load(cy_ + k * width));
          X2[k] = next.X2;
          Y2[k] = next.Y2;
          bits = ~static_cast<unsigned>(Ops::mask_bits(next.inside)) & vector_bits;
          attention.escapes |= static_cast<unsigned>(Ops::mask_bits(next.escapes)) << (k * width);
        } else {
          const typename A::Exact next =
              A::exact_step(X1[k], Y1[k], Ops::load(cx_ + k * width), Ops::load(cy_ + k * width));
          X2[k] = next.X2;
          Y2[k] = next.Y2;
          R[k] = next.R;
          site[k] = next.site;
          bits = (~static_cast<unsigned>(Ops::mask_bits(Ops::less(next.R, A::constant(4.0)))) & vector_bits) |
                 static_cast<unsigned>(Ops::mask_bits(Ops::not_equal(next.site, A::constant(0.0))));
        }
        if constexpr (watch_cycles)
          bits |= static_cast<unsigned>(Ops::mask_bits(Ops::bit_and(
              Ops::equal(X2[k], Ops::load(sx_ + k * width)), Ops::equal(Y2[k], Ops::load(sy_ + k * width)))));
        attention.lanes |= bits << (k * width);
      }
      if (attention.lanes != 0) {
        for (int k = 0; k < vectors; ++k) {
          Ops::store(x2_ + k * width, X2[k]);
          Ops::store(y2_ + k * width, Y2[k]);
          if constexpr (!certified) {
            Ops::store(r_ + k * width, R[k]);
            Ops::store(site_ + k * width, site[k]);
          }
        }
        break;
      }
      attention.escapes = 0;
      for (int k = 0; k < vectors; ++k) {
        X1[k] = X2[k];
        Y1[k] = Y2[k];
      }
    }
    for (int k = 0; k < vectors; ++k) {
      Ops::store(x1_ + k * width, X1[k]);
      Ops::store(y1_ + k * width, Y1[k]);
    }
    clock_ += step;
    return attention;
  }

  // Finishes the pending step: a vector with a lane that the certified step
  // could not settle takes the emulated step; certain escapes need nothing
  // more. A lane whose step overflowed keeps the z before it; every other lane
  // takes the step, and those that need attention are settled one by one. The
  // settled lanes take new cells only then.
  void finish_pending(const Attention& attention) {
    for (int k = 0; k < vectors; ++k) {
      const unsigned bits = (attention.lanes >> (k * width)) & vector_bits;
      if (bits == 0) continue;
      if (certified && (bits & ~(attention.escapes >> (k * width))) != 0) {
        const typename A::Exact next =
            A::exact_step(Ops::load(x1_ + k * width), Ops::load(y1_ + k * width),
                          Ops::load(cx_ + k * width), Ops::load(cy_ + k * width));
        Ops::store(x2_ + k * width, next.X2);
        Ops::store(y2_ + k * width, next.Y2);
        Ops::store(r_ + k * width, next.R);
        Ops::store(site_ + k * width, next.site);
      } else if (certified) {
        for (int lane = k * width; lane < (k + 1) * width; ++lane) {
          r_[lane] = (attention.escapes >> lane) & 1 ? 4.0 : 0.0;
          site_[lane] = 0;
        }
      }
    }
    unsigned settled = 0;
    for (unsigned bits = attention.lanes; bits != 0; bits &= bits - 1) {
      const int lane = __builtin_ctz(bits);
      if (cell_[lane] == nullptr || site_[lane] == 0) continue;
      write_back(lane);
      finish_overflowed(*cell_[lane], static_cast<int>(site_[lane]));
      settle(lane);
      settled |= 1u << lane;
    }
    ++clock_;
    for (int k = 0; k < vectors; ++k) {
      Ops::store(x1_ + k * width, Ops::load(x2_ + k * width));
      Ops::store(y1_ + k * width, Ops::load(y2_ + k * width));
    }
    for (unsigned bits = attention.lanes & ~settled; bits != 0; bits &= bits - 1) {
      const int lane = __builtin_ctz(bits);
      if (cell_[lane] == nullptr) continue;
      if (!(r_[lane] < 4)) {
        write_back(lane);
        finish_escaped(*cell_[lane]);
      } else if (watch_cycles && x1_[lane] == sx_[lane] && y1_[lane] == sy_[lane]) {
        write_back(lane);
        finish_cycling(*cell_[lane], limits_);
      } else {
        continue;
      }
      settle(lane);
      settled |= 1u << lane;
    }
    for (; settled != 0; settled &= settled - 1) refill(__builtin_ctz(settled));
  }

  // The lanes whose next event has come: the limit, the budget or a save of
  // the cycle watch.
  void pass_events() {
    for (int lane = 0; lane < lanes; ++lane) {
      if (cell_[lane] == nullptr || event_at_[lane] != clock_) continue;
      EscapeCell& cell = *cell_[lane];
      write_back(lane);
      if (pass_event(cell, limits_, budget_end_[lane])) {
        event_at_[lane] = clock_ + steps_to_next_event(cell, limits_, budget_end_[lane]);
        sx_[lane] = cell.saved_X1;
        sy_[lane] = cell.saved_Y1;
      } else {
        settle(lane);
        refill(lane);
      }
    }
  }

  void write_back(int lane) {
    EscapeCell& cell = *cell_[lane];
    cell.X1 = static_cast<float>(x1_[lane]);
    cell.Y1 = static_cast<float>(y1_[lane]);
    cell.steps = clock_ - loaded_at_[lane] + steps_at_load_[lane];
    cell.I = count_after(cell.steps);
  }

  // The lane's cell is done with in this call.
  void settle(int lane) {
    cell_[lane] = nullptr;
    --active_;
  }

  // Puts the next cell that has steps to take in this call into the lane, or
  // leaves the lane idle: z = 0 at c = 0 stays 0, settles every certified step,
  // and never matches the NaN cycle-watch point.
  void refill(int lane) {
    while (next_ != end_) {
      EscapeCell& cell = *next_++;
      if (cell.status != CellStatus::running) continue;
      const std::uint64_t end_of_budget = budget_end(limits_, cell.steps);
      std::uint64_t steps = 0;
      bool goes_on = true;
      while (goes_on && (steps = steps_to_next_event(cell, limits_, end_of_budget)) == 0)
        goes_on = pass_event(cell, limits_, end_of_budget);
      if (!goes_on) continue;
      cell_[lane] = &cell;
      ++active_;
      loaded_at_[lane] = clock_;
      steps_at_load_[lane] = cell.steps;
      event_at_[lane] = clock_ + steps;
      budget_end_[lane] = end_of_budget;
      x1_[lane] = cell.X1;
      y1_[lane] = cell.Y1;
      cx_[lane] = cell.X;
      cy_[lane] = cell.Y;
      sx_[lane] = watch_cycles ? cell.saved_X1 : __builtin_nan("");
      sy_[lane] = watch_cycles ? cell.saved_Y1 : __builtin_nan("");
      return;
    }
    x1_[lane] = y1_[lane] = cx_[lane] = cy_[lane] = 0;
    sx_[lane] = sy_[lane] = __builtin_nan("");
  }

  alignas(32) double x1_[lanes], y1_[lanes], cx_[lanes], cy_[lanes], sx_[lanes], sy_[lanes];
  alignas(32) double x2_[lanes], y2_[lanes], r_[lanes], site_[lanes];
  EscapeCell* cell_[lanes] = {};
  // On the clock: when the lane took its cell and when its next event is due.
  std::uint64_t loaded_at_[lanes] = {}, event_at_[lanes] = {};
  std::uint64_t steps_at_load_[lanes] = {}, budget_end_[lanes] = {};
  std::uint64_t clock_ = 0;  // steps taken by every lane
  int active_ = 0;
  EscapeCell* next_;
  EscapeCell* const end_;
  const RunLimits& limits_;
};

template <class Ops, int vectors, bool certified, bool watch_cycles>
void run_lanes(EscapeCell* cells, std::size_t count, const RunLimits& limits) {
  LaneGroup<Ops, vectors, certified, watch_cycles>(cells, count, limits).run();
}

template <class Ops, int vectors>
void iterate(EscapeCell* cells, std::size_t count, const RunLimits& limits, StepMethod method) {
  if (method == StepMethod::certified) {
    if (limits.watch_cycles)
      run_lanes<Ops, vectors, true, true>(cells, count, limits);
    else
      run_lanes<Ops, vectors, true, false>(cells, count, limits);
  } else {
    if (limits.watch_cycles)
      run_lanes<Ops, vectors, false, true>(cells, count, limits);
    else
      run_lanes<Ops, vectors, false, false>(cells, count, limits);
  }
}

}  // namespace mandel16::kernels::vector_kernel
