#pragma once

// The vector kernels' lanes: many cells stepped together, each lane taking
// the next cell when its own is settled. Instantiated per instruction set like
// the step (see vector_step.h), and like it free of anything that is not a
// template over Ops.

#include <cstddef>
#include <cstdint>

#include "render/kernels/kernels.h"
#include "render/kernels/private/cell_progress.h"
#include "render/kernels/private/vector_ops.h"
#include "render/kernels/private/vector_step.h"

namespace mandel16::kernels::vector_kernel {

// Cells iterated in `vectors` vectors of lanes: each lane holds one cell, and
// a lane whose cell is settled, or out of budget, takes the next running cell.
// The lanes step together in stretches without any per-lane bookkeeping: a
// stretch ends after as many steps as the nearest event of any lane (limit,
// budget, cycle-watch save) allows, or at a step that needs attention (an
// escape, a step the certified arithmetic cannot settle, an overflow, a
// repeated z or one that may be), which is then finished lane by lane. Certain escapes and
// returns to the saved point are settled on the spot instead, and their lanes
// wait for new cells until the stretch ends. The lanes count their steps on
// the group's clock; an idle lane's next event never comes.
template <VectorKernelOps Ops, int vectors, bool certified, bool watch_cycles>
class LaneGroup {
 public:
  LaneGroup(EscapeCell* cells, std::size_t count, const RunLimits& limits)
      : next_(cells), end_(cells + count), limits_(limits) {}

  void run() {
    refill(every_lane);
    while (active_ > 0) {
      unsigned waiting = 0;
      const unsigned attention = advance(next_event_ - clock_, waiting);
      if (attention != 0) finish_pending(attention);
      refill(waiting);
      if (clock_ == next_event_) pass_events();
    }
  }

  // Whether this group, an unwatched pass, has left cells to a watched one:
  // cells it did not take, or let go of once they began to compare.
  bool left_cells_to_watch() const { return left_to_watch_; }

 private:
  using A = Arithmetic<Ops>;
  using Masks = typename A::Masks;
  using V = typename Ops::V;
  static constexpr int width = Ops::width;
  static constexpr int lanes = vectors * width;
  static constexpr unsigned vector_bits = (1u << width) - 1;
  static constexpr unsigned every_lane = lanes == 32 ? ~0u : (1u << lanes) - 1;
  static_assert(lanes <= 32, "attention bits are kept in an unsigned");

  // A stretch goes on past cells settled on the spot until this many lanes
  // wait: a stretch's end and the refill of many lanes in one pass cost about
  // as much as those of one, while a waiting lane steps for nothing.
  static constexpr int most_waiting = lanes / 2 < 3 ? 3 : lanes / 2;

  // Whether plain_steps settles certain escapes itself. The scalar kernel
  // steps slower with that path beside its loop: there settle_on_the_spot
  // takes them.
  static constexpr bool escapes_in_registers = certified && width > 1;

  // z of every lane, held in registers over a stretch, with its squares for
  // the certified step.
  struct Z {
    V X1[vectors], Y1[vectors];
    [[maybe_unused]] V X1_square[vectors], Y1_square[vectors];  // kept by the certified step only
  };
  // One step of every lane: z after it, its squares for the certified step,
  // and for the emulated step its R and failure site.
  struct Step {
    V X2[vectors], Y2[vectors];
    [[maybe_unused]] V X2_square[vectors], Y2_square[vectors];  // the certified step's
    [[maybe_unused]] V R[vectors], site[vectors];               // the emulated step's
  };

  // Steps every lane up to `stretch` times, and advances the clock by the
  // plain steps. Returns the lanes whose next step needs attention, none when
  // all `stretch` steps were plain. That pending step's results are left in
  // x2_, y2_ (and r_, site_ when every step is emulated). `waiting` gets the
  // lanes settled on the way.
  unsigned advance(std::uint64_t stretch, unsigned& waiting) {
    unsigned attention = 0;
    std::uint64_t step = 0;
    while (step < stretch) {
      // Without the test of Y2's floor while no lane's cell needs it.
      step += certified && floored_lanes_ != 0
                  ? plain_steps<true>(clock_ + step, stretch - step, waiting, attention)
                  : plain_steps<false>(clock_ + step, stretch - step, waiting, attention);
      unsigned settled = 0;
      if (attention == 0 || !settle_on_the_spot(attention, clock_ + step + 1, settled)) break;
      waiting |= settled;
      attention = 0;
      take_pending_step();
      ++step;
      if (__builtin_popcount(waiting) >= most_waiting) break;
    }
    clock_ += step;
    return attention;
  }

  // Takes up to `most` steps of every lane with z in registers, until a step
  // needs attention in a lane that is not `waiting`: those lanes are left in
  // `attention`, and that step's results in x2_, y2_ (see keep_pending).
  // Steps where every such lane escapes for certain are taken instead: their
  // cells are settled and their lanes join `waiting`, and the steps end once
  // most_waiting lanes wait. `clock` is the clock at z for every lane. Leaves
  // z in x1_, y1_ and returns the steps taken. `test_y_floor` as for
  // certified_step.
  template <bool test_y_floor>
  [[gnu::always_inline]] std::uint64_t plain_steps(std::uint64_t clock, std::uint64_t most,
                                                   unsigned& waiting, unsigned& attention) {
    Z z = load_z();
    std::uint64_t step = 0;
    while (step < most) {
      Step next;
      attention = step_every_lane<test_y_floor>(z, next) & ~waiting;
      if (attention != 0) [[unlikely]] {
        const unsigned escaping =
            escapes_in_registers ? certain_escapes<test_y_floor>(z) & attention : 0;
        if (escaping != attention) {
          keep_pending(next);
          break;
        }
        settle_escapes(next, escaping, clock + step + 1);
        waiting |= escaping;
        attention = 0;
        take_step(z, next);
        ++step;
        if (__builtin_popcount(waiting) >= most_waiting) break;
        continue;
      }
      take_step(z, next);
      ++step;
    }
    store_z(z);
    return step;
  }

  // The lanes whose step from z escapes for certain (none for the emulated
  // step, which finish_pending settles).
  template <bool test_y_floor>
  [[gnu::always_inline]] unsigned certain_escapes(const Z& z) const {
    unsigned escapes = 0;
    if constexpr (certified) {
#pragma GCC unroll 8
      for (int k = 0; k < vectors; ++k) {
        const typename A::Certified step =
            A::template certified_step<test_y_floor>(z.X1[k], z.Y1[k], z.X1_square[k],
                                                     z.Y1_square[k], Ops::load(cx_ + k * width),
                                                     Ops::load(cy_ + k * width),
                                                     Ops::load(x2_floor_ + k * width),
                                                     Ops::load(y2_floor_ + k * width));
        escapes |= Masks::bits(step.escapes) << (k * width);
      }
    }
    return escapes;
  }

  // Settles the cells of the lanes `escaping`, whose step to `next` escapes
  // and makes the clock `clock` for them. Inline, and calling nothing: a call
  // here would have every vector of the steps saved and loaded again around it.
  [[gnu::always_inline]] void settle_escapes(const Step& next, unsigned escaping,
                                             std::uint64_t clock) {
    alignas(64) double X2[lanes], Y2[lanes];
    for (int k = 0; k < vectors; ++k) {
      Ops::store(X2 + k * width, next.X2[k]);
      Ops::store(Y2 + k * width, next.Y2[k]);
    }
    for (unsigned bits = escaping; bits != 0; bits &= bits - 1) {
      const int lane = __builtin_ctz(bits);
      finish_escaped(let_go(lane, X2[lane], Y2[lane], clock));
    }
    active_ -= __builtin_popcount(escaping);
  }

  // The lane's cell, its z set to X2, Y2 and its steps to those at the clock
  // `clock`, taken out of the lane; the caller counts it off active_.
  [[gnu::always_inline]] EscapeCell& let_go(int lane, double X2, double Y2, std::uint64_t clock) {
    EscapeCell& cell = *cell_[lane];
    cell.X1 = static_cast<float>(X2);
    cell.Y1 = static_cast<float>(Y2);
    cell.steps = clock + steps_ahead_[lane];
    cell_[lane] = nullptr;
    event_at_[lane] = UINT64_MAX;
    return cell;
  }

  [[gnu::always_inline]] Z load_z() const {
    Z z;
#pragma GCC unroll 8
    for (int k = 0; k < vectors; ++k) {
      z.X1[k] = Ops::load(x1_ + k * width);
      z.Y1[k] = Ops::load(y1_ + k * width);
      if constexpr (certified) {
        z.X1_square[k] = Ops::mul(z.X1[k], z.X1[k]);
        z.Y1_square[k] = Ops::mul(z.Y1[k], z.Y1[k]);
      }
    }
    return z;
  }

  [[gnu::always_inline]] void store_z(const Z& z) {
#pragma GCC unroll 8
    for (int k = 0; k < vectors; ++k) {
      Ops::store(x1_ + k * width, z.X1[k]);
      Ops::store(y1_ + k * width, z.Y1[k]);
    }
  }

  [[gnu::always_inline]] static void take_step(Z& z, const Step& next) {
#pragma GCC unroll 8
    for (int k = 0; k < vectors; ++k) {
      z.X1[k] = next.X2[k];
      z.Y1[k] = next.Y2[k];
      if constexpr (certified) {
        z.X1_square[k] = next.X2_square[k];
        z.Y1_square[k] = next.Y2_square[k];
      }
    }
  }

  // The pending step, kept in x2_, y2_, taken by every lane.
  void take_pending_step() {
    for (int k = 0; k < vectors; ++k) {
      Ops::store(x1_ + k * width, Ops::load(x2_ + k * width));
      Ops::store(y1_ + k * width, Ops::load(y2_ + k * width));
    }
  }

  // Takes the step of every lane from z into `next`; returns the lanes whose
  // step needs attention: it may escape, the certified arithmetic cannot
  // settle it or, for the emulated step, it overflowed; or it may return to
  // the cycle watch's saved point: X2 is the saved one (Y2 is looked at only
  // then).
  template <bool test_y_floor>
  [[gnu::always_inline]] unsigned step_every_lane(const Z& z, Step& next) const {
    unsigned attention = 0;
#pragma GCC unroll 8
    for (int k = 0; k < vectors; ++k) {
      const V X = Ops::load(cx_ + k * width), Y = Ops::load(cy_ + k * width);
      unsigned bits;
      if constexpr (certified) {
        const typename A::Certified step =
            A::template certified_step<test_y_floor>(z.X1[k], z.Y1[k], z.X1_square[k],
                                                     z.Y1_square[k], X, Y,
                                                     Ops::load(x2_floor_ + k * width),
                                                     Ops::load(y2_floor_ + k * width));
        next.X2[k] = step.X2;
        next.Y2[k] = step.Y2;
        next.X2_square[k] = step.X2_square;
        next.Y2_square[k] = step.Y2_square;
        typename A::Mask plain = step.inside;
        if constexpr (watch_cycles)
          plain = Masks::unequal(plain, step.X2, Ops::load(sx_ + k * width));
        bits = ~Masks::bits(plain) & vector_bits;
      } else {
        const typename A::Exact step = A::exact_step(z.X1[k], z.Y1[k], X, Y);
        next.X2[k] = step.X2;
        next.Y2[k] = step.Y2;
        next.R[k] = step.R;
        next.site[k] = step.site;
        bits = (~static_cast<unsigned>(Ops::mask_bits(Ops::less(step.R, A::constant(4.0)))) &
                vector_bits) |
               static_cast<unsigned>(Ops::mask_bits(Ops::not_equal(step.site, A::constant(0.0))));
        if constexpr (watch_cycles)
          bits |= static_cast<unsigned>(
              Ops::mask_bits(Ops::equal(step.X2, Ops::load(sx_ + k * width))));
      }
      attention |= bits << (k * width);
    }
    return attention;
  }

  // Keeps the pending step's results for settle_on_the_spot and
  // finish_pending.
  [[gnu::always_inline]] void keep_pending(const Step& next) {
#pragma GCC unroll 8
    for (int k = 0; k < vectors; ++k) {
      Ops::store(x2_ + k * width, next.X2[k]);
      Ops::store(y2_ + k * width, next.Y2[k]);
      if constexpr (!certified) {
        Ops::store(r_ + k * width, next.R[k]);
        Ops::store(site_ + k * width, next.site[k]);
      }
    }
  }

  // Settles the cells of the lanes in `attention` at once when the certified
  // step settles every one of them or lets it go on (see settling_at_once),
  // their pending step from x1_, y1_ to x2_, y2_ making the clock `clock` for
  // them; returns whether it did, and the lanes settled in `settled`.
  bool settle_on_the_spot(unsigned attention, std::uint64_t clock, unsigned& settled) {
    if constexpr (certified) {
      const Settling settling = settling_at_once(attention);
      settled = (settling.escapes | settling.cycles) & attention;
      if (((settled | settling.goes_on) & attention) != attention) return false;
      settle_lanes(x2_, y2_, settled, settling.escapes, clock);
      return true;
    } else {
      return false;
    }
  }

  // The lanes whose cells the certified step settles without more ado, or
  // that need nothing more.
  struct Settling {
    unsigned escapes = 0;  // escape for certain
    unsigned cycles = 0;   // stay inside for certain, at the saved point of the cycle watch
    unsigned goes_on = 0;  // stay inside for certain, elsewhere
  };

  // Of the lanes in `attention`, those the certified step settles.
  Settling settling_at_once(unsigned attention) const {
    Settling settling;
    for (int k = 0; k < vectors; ++k) {
      if (((attention >> (k * width)) & vector_bits) == 0) continue;
      const typename A::Certified step =
          A::certified_step(Ops::load(x1_ + k * width), Ops::load(y1_ + k * width),
                            Ops::load(cx_ + k * width), Ops::load(cy_ + k * width),
                            Ops::load(x2_floor_ + k * width), Ops::load(y2_floor_ + k * width));
      settling.escapes |= Masks::bits(step.escapes) << (k * width);
      if constexpr (watch_cycles) {
        const typename A::Mask back =
            Masks::both(Masks::equal(step.X2, Ops::load(sx_ + k * width)),
                        Masks::equal(step.Y2, Ops::load(sy_ + k * width)));
        const unsigned inside = Masks::bits(step.inside) << (k * width);
        const unsigned cycles = Masks::bits(Masks::both(step.inside, back)) << (k * width);
        settling.cycles |= cycles;
        settling.goes_on |= inside & ~cycles;
      } else {
        settling.goes_on |= Masks::bits(step.inside) << (k * width);
      }
    }
    return settling;
  }

  // Settles the cells of the lanes `settled`, whose step to X2, Y2 made the
  // clock `clock` for them: those of `escapes` escaped, the others cycle.
  void settle_lanes(const double* X2, const double* Y2, unsigned settled, unsigned escapes,
                    std::uint64_t clock) {
    for (unsigned lanes_settled = settled; lanes_settled != 0; lanes_settled &= lanes_settled - 1) {
      const int lane = __builtin_ctz(lanes_settled);
      EscapeCell& cell = let_go(lane, X2[lane], Y2[lane], clock);
      if ((escapes >> lane) & 1)
        finish_escaped(cell);
      else
        finish_cycling(cell, limits_);
    }
    active_ -= __builtin_popcount(settled);
  }

  // Finishes the pending step. In a vector with a lane that needs attention
  // the certified step is taken again to tell certain escapes (which need
  // nothing more) from steps it cannot settle, which the emulated step then
  // takes for the whole vector. A lane whose step overflowed keeps the z
  // before it; every other lane takes the step, and those that need attention
  // are settled one by one. The settled lanes take new cells only then.
  void finish_pending(unsigned attention) {
    if constexpr (certified) {
      for (int k = 0; k < vectors; ++k) {
        const unsigned bits = (attention >> (k * width)) & vector_bits;
        if (bits == 0) continue;
        const V X1 = Ops::load(x1_ + k * width), Y1 = Ops::load(y1_ + k * width);
        const V X = Ops::load(cx_ + k * width), Y = Ops::load(cy_ + k * width);
        const unsigned escapes =
            Masks::bits(A::certified_step(X1, Y1, X, Y, Ops::load(x2_floor_ + k * width),
                                          Ops::load(y2_floor_ + k * width))
                            .escapes);
        if ((bits & ~escapes) != 0) {
          const typename A::Exact next = A::exact_step(X1, Y1, X, Y);
          Ops::store(x2_ + k * width, next.X2);
          Ops::store(y2_ + k * width, next.Y2);
          Ops::store(r_ + k * width, next.R);
          Ops::store(site_ + k * width, next.site);
        } else {
          for (int i = 0; i < width; ++i) {
            r_[k * width + i] = (escapes >> i) & 1 ? 4.0 : 0.0;
            site_[k * width + i] = 0;
          }
        }
      }
    }
    unsigned settled = 0;
    for (unsigned bits = attention; bits != 0; bits &= bits - 1) {
      const int lane = __builtin_ctz(bits);
      if (cell_[lane] == nullptr || site_[lane] == 0) continue;
      write_back(lane);
      finish_overflowed(*cell_[lane], static_cast<int>(site_[lane]));
      settle(lane);
      settled |= 1u << lane;
    }
    ++clock_;
    take_pending_step();
    for (unsigned bits = attention & ~settled; bits != 0; bits &= bits - 1) {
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
    refill(settled);
  }

  // The lanes whose next event has come: the limit, the budget or a save of
  // the cycle watch. Works out the next event of every lane again.
  void pass_events() {
    std::uint64_t soonest = UINT64_MAX;
    unsigned ended = 0;
    for (int lane = 0; lane < lanes; ++lane) {
      if (event_at_[lane] == clock_) {
        EscapeCell& cell = *cell_[lane];
        write_back(lane);
        const bool goes_on = pass_event(cell, limits_, budget_end_[lane]);
        const bool leaves = leaves_pass(cell, limits_, budget_end_[lane]);
        left_to_watch_ |= leaves;
        if (goes_on && !leaves) {
          event_at_[lane] = due_in(steps_to_next_event(cell, limits_, budget_end_[lane]));
          sx_[lane] = cell.saved_X1;
          sy_[lane] = cell.saved_Y1;
        } else {
          settle(lane);
          ended |= 1u << lane;
        }
      }
      soonest = event_at_[lane] < soonest ? event_at_[lane] : soonest;
    }
    next_event_ = soonest;
    refill(ended);
  }

  // The clock after `steps` more steps; a cell without limit or budget has
  // no event to come.
  std::uint64_t due_in(std::uint64_t steps) const {
    return steps > UINT64_MAX - clock_ ? UINT64_MAX : clock_ + steps;
  }

  void write_back(int lane) {
    EscapeCell& cell = *cell_[lane];
    cell.X1 = static_cast<float>(x1_[lane]);
    cell.Y1 = static_cast<float>(y1_[lane]);
    cell.steps = clock_ + steps_ahead_[lane];
    cell.I = count_after(cell.steps);
  }

  // The lane's cell is done with in this call.
  void settle(int lane) {
    cell_[lane] = nullptr;
    event_at_[lane] = UINT64_MAX;
    --active_;
  }

  // Puts into each lane of `empty` the next cell that has steps to take in
  // this call, or leaves the lane idle once there is none: z = 0 at c = 0
  // stays 0, settles every certified step, and never matches the NaN
  // cycle-watch point.
  void refill(unsigned empty) {
    for (; empty != 0; empty &= empty - 1) {
      const int lane = __builtin_ctz(empty);
      const EscapeCell* const cell = take_cell(lane);
      floored_lanes_ &= ~(1u << lane);
      if (cell == nullptr) {
        x1_[lane] = y1_[lane] = cx_[lane] = cy_[lane] = x2_floor_[lane] = y2_floor_[lane] = 0;
        sx_[lane] = sy_[lane] = __builtin_nan("");
        continue;
      }
      x1_[lane] = cell->X1;
      y1_[lane] = cell->Y1;
      cx_[lane] = cell->X;
      cy_[lane] = cell->Y;
      // The cells of a column share X: its floor is worked out once for them.
      if (cell->X != floor_X_) {
        floor_X_ = cell->X;
        x2_floor_of_X_ = A::x2_square_floor(cell->X);
      }
      x2_floor_[lane] = x2_floor_of_X_;
      y2_floor_[lane] = A::y2_square_floor(cell->Y, cell->Y1);
      if (y2_floor_[lane] != 0) floored_lanes_ |= 1u << lane;
      sx_[lane] = watch_cycles ? cell->saved_X1 : __builtin_nan("");
      sy_[lane] = watch_cycles ? cell->saved_Y1 : __builtin_nan("");
    }
  }

  // Takes the next cell that has steps to take in this call into the lane's
  // bookkeeping and returns it, or none once there is none.
  const EscapeCell* take_cell(int lane) {
    while (next_ != end_) {
      EscapeCell& cell = *next_++;
      if (cell.status != CellStatus::running) continue;
      if (!takes_part(cell, limits_)) {
        left_to_watch_ |= limits_.pass == LanePass::unwatched;
        continue;
      }
      const std::uint64_t end_of_budget = take_budget_end(cell, limits_);
      std::uint64_t steps = steps_to_next_event(cell, limits_, end_of_budget);
      if (steps == 0 && !pass_events_due(cell, end_of_budget, steps)) continue;
      cell_[lane] = &cell;
      ++active_;
      steps_ahead_[lane] = cell.steps - clock_;
      budget_end_[lane] = end_of_budget;
      event_at_[lane] = due_in(steps);
      next_event_ = event_at_[lane] < next_event_ ? event_at_[lane] : next_event_;
      return &cell;
    }
    event_at_[lane] = UINT64_MAX;
    return nullptr;
  }

  // Passes the events of `cell` that are due before its next step; returns
  // whether it goes on in this call, and then the steps to its next event.
  [[gnu::noinline]] bool pass_events_due(EscapeCell& cell, std::uint64_t end_of_budget,
                                         std::uint64_t& steps) const {
    do {
      if (!pass_event(cell, limits_, end_of_budget)) return false;
    } while ((steps = steps_to_next_event(cell, limits_, end_of_budget)) == 0);
    return true;
  }

  alignas(64) double x1_[lanes], y1_[lanes], cx_[lanes], cy_[lanes];
  alignas(64) double x2_floor_[lanes], y2_floor_[lanes];
  alignas(64) double sx_[lanes], sy_[lanes];
  alignas(64) double x2_[lanes], y2_[lanes], r_[lanes], site_[lanes];
  EscapeCell* cell_[lanes] = {};
  // The steps of the lane's cell less the clock (modulo 2^64), its end of
  // budget, and on the clock when its next event is due.
  std::uint64_t steps_ahead_[lanes] = {}, budget_end_[lanes] = {};
  std::uint64_t event_at_[lanes] = {};
  std::uint64_t clock_ = 0;  // steps taken by every lane
  // No lane's event comes before this one; a lane settled before its event
  // may end a stretch early, where pass_events finds the next one.
  std::uint64_t next_event_ = UINT64_MAX;
  double floor_X_ = __builtin_nan(""), x2_floor_of_X_ = 0;  // the last X and its floor
  unsigned floored_lanes_ = 0;  // the lanes whose cells need the floor of Y2^2
  bool left_to_watch_ = false;  // an unwatched pass has left cells to a watched one
  int active_ = 0;
  EscapeCell* next_;
  EscapeCell* const end_;
  const RunLimits& limits_;
};

// Returns whether an unwatched pass has left cells to a watched one.
template <class Ops, int vectors, bool certified, bool watch_cycles>
bool run_lanes(EscapeCell* cells, std::size_t count, const RunLimits& limits) {
  LaneGroup<Ops, vectors, certified, watch_cycles> group(cells, count, limits);
  group.run();
  return group.left_cells_to_watch();
}

// The cells that need no compare with a saved point for now are stepped by
// lanes that make none (see LanePass), where that pays: where the call has a
// few lanes' worth of cells that do not compare for long, or many lanes'
// worth of any that do not compare. A pass over fewer spends more on its
// lanes' emptying at its end than it saves.
template <class Ops, int vectors, bool certified>
void iterate_watched(EscapeCell* cells, std::size_t count, const RunLimits& limits) {
  constexpr std::size_t lanes = vectors * Ops::width;
  std::size_t unwatched = 0, unwatched_long = 0;
  const auto enough = [&] { return unwatched >= 16 * lanes || unwatched_long >= 4 * lanes; };
  for (std::size_t i = 0; i < count && !enough(); ++i) {
    if (cells[i].status != CellStatus::running || compares(cells[i])) continue;
    ++unwatched;
    unwatched_long += unwatched_for_long(cells[i]);
  }
  if (!enough()) {
    run_lanes<Ops, vectors, certified, true>(cells, count, limits);
    return;
  }
  RunLimits pass_limits = limits;
  pass_limits.pass = LanePass::unwatched;
  if (!run_lanes<Ops, vectors, certified, false>(cells, count, pass_limits)) return;
  pass_limits.pass = LanePass::watched;
  run_lanes<Ops, vectors, certified, true>(cells, count, pass_limits);
}

template <class Ops, int vectors>
void iterate(EscapeCell* cells, std::size_t count, const RunLimits& limits, StepMethod method) {
  if (method == StepMethod::certified) {
    if (limits.watch_cycles)
      iterate_watched<Ops, vectors, true>(cells, count, limits);
    else
      run_lanes<Ops, vectors, true, false>(cells, count, limits);
  } else {
    if (limits.watch_cycles)
      iterate_watched<Ops, vectors, false>(cells, count, limits);
    else
      run_lanes<Ops, vectors, false, false>(cells, count, limits);
  }
}

}  // namespace mandel16::kernels::vector_kernel
