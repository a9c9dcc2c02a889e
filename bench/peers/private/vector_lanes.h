#pragma once

// The vectorised peer's lanes, as a template over an instruction set's
// operations (Ops): four vectors of Ops::width lanes stepped together, each
// lane a cell of its own, a lane whose cell has finished refilled with the
// next cell between short stretches of steps. The limit is looked at only
// between stretches: a cell's count is the lesser of its escape step and the
// limit, whichever the lane reached first. No periodicity check: a cell
// inside the set runs to the limit.
//
// Ops gives, for vectors of doubles (Real), of 64-bit counts (Count) and of
// lane masks (Mask): broadcast, broadcast_count; load, store, load_counts,
// store_counts from and to aligned arrays; add, mul, mul_add (a * b + c) and
// mul_sub (a * b - c), fused in the peer's build (MANDEL16_FUSED_PEER);
// below(a, b, within): the lanes of `within` where a < b (none for a NaN);
// counted(n, within): n + 1 in the lanes of `within`; counts_below(n, limit,
// within); mask_bits and mask_of_bits (bit i for lane i).

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "bench/peers/vector_escape_loop.h"

namespace mandel16::vector_peer {

// Takes cells one by one from whole columns of a queue.
class CellTaker {
 public:
  explicit CellTaker(ColumnQueue& columns) : columns_(columns), cells_(columns.cells()) {}

  struct Cell {
    double X, Y;
    std::size_t index;
  };

  // The next cell, or false once the queue has no more columns.
  bool take(Cell& cell) {
    while (row_ == cells_.Y.size()) {  // more than once only where the columns are empty
      if (exhausted_ || !columns_.take(column_)) {
        exhausted_ = true;
        return false;
      }
      row_ = 0;
    }
    cell = {cells_.X[column_], cells_.Y[row_], cells_.index(column_, row_)};
    ++row_;
    return true;
  }

  // Whether take has returned false: the queue is not asked again.
  bool exhausted() const { return exhausted_; }

 private:
  ColumnQueue& columns_;
  const PeerCells& cells_;
  std::size_t column_ = 0, row_ = cells_.Y.size();
  bool exhausted_ = false;
};

template <class Ops>
class VectorLanes {
 public:
  VectorLanes(ColumnQueue& columns, std::uint64_t limit)
      : taker_(columns), steps_(columns.steps().data()), limit_(limit) {}

  void run() {
    if (limit_ == 0) {
      for (CellTaker::Cell cell; taker_.take(cell);) steps_[cell.index] = 0;
      return;
    }
    for (int k = 0; k < vectors; ++k) refill(k);
    while (held_ != 0) {
      stretches();
      for (int k = 0; k < vectors; ++k)
        if (Ops::mask_bits(state_.running[k]) != wanted_lanes(k)) refill(k);
    }
  }

 private:
  using Real = typename Ops::Real;
  using Count = typename Ops::Count;
  using Mask = typename Ops::Mask;
  static constexpr int vectors = 4;
  static constexpr int width = Ops::width;
  static constexpr unsigned vector_bits = (1u << width) - 1;
  // Short enough that a finished lane waits little, long enough that looking
  // for one costs little beside the steps.
  static constexpr int steps_a_stretch = 16;

  // The lanes of vector k that should be running: those that hold a cell, or
  // all of them while cells are left. A refill is wanted where others are.
  unsigned wanted_lanes(int k) const {
    return taker_.exhausted() ? held_ >> (k * width) & vector_bits : vector_bits;
  }

  // Steps every lane in stretches until one of them wants a refill, in
  // registers: every index into their arrays is a constant once the loops
  // over the vectors are unrolled.
  void stretches() {
    const Real four = Ops::broadcast(4);
    const Count limit = Ops::broadcast_count(static_cast<std::int64_t>(limit_));
    Real x[vectors], y[vectors], yy[vectors], cx[vectors], cy[vectors];
    Count n[vectors];
    Mask running[vectors];
    unsigned wanted[vectors];
#pragma GCC unroll 4
    for (int k = 0; k < vectors; ++k) {
      wanted[k] = wanted_lanes(k);
      x[k] = Ops::load(state_.x[k]);
      y[k] = Ops::load(state_.y[k]);
      yy[k] = Ops::load(state_.yy[k]);
      cx[k] = Ops::load(state_.cx[k]);
      cy[k] = Ops::load(state_.cy[k]);
      n[k] = Ops::load_counts(state_.n[k]);
      running[k] = state_.running[k];
    }
    for (bool refill_wanted = false; !refill_wanted;) {
      for (int step = 0; step < steps_a_stretch; ++step) {
        // X2 = (X1*X1 - Y1*Y1) + X;  Y2 = (X1*2)*Y1 + Y;  R = X2*X2 + Y2*Y2,
        // with Y1*Y1 carried over from the step before.
#pragma GCC unroll 4
        for (int k = 0; k < vectors; ++k) {
          const Real x2 = Ops::add(Ops::mul_sub(x[k], x[k], yy[k]), cx[k]);
          const Real y2 = Ops::mul_add(Ops::add(x[k], x[k]), y[k], cy[k]);
          yy[k] = Ops::mul(y2, y2);
          const Real r = Ops::mul_add(x2, x2, yy[k]);
          n[k] = Ops::counted(n[k], running[k]);
          running[k] = Ops::below(r, four, running[k]);
          x[k] = x2;
          y[k] = y2;
        }
      }
      // A lane may have run past the limit since the last look, to a count
      // above it: its cell's count is the limit (see refill).
#pragma GCC unroll 4
      for (int k = 0; k < vectors; ++k) {
        running[k] = Ops::counts_below(n[k], limit, running[k]);
        refill_wanted |= Ops::mask_bits(running[k]) != wanted[k];
      }
    }
#pragma GCC unroll 4
    for (int k = 0; k < vectors; ++k) {
      Ops::store(state_.x[k], x[k]);
      Ops::store(state_.y[k], y[k]);
      Ops::store(state_.yy[k], yy[k]);
      Ops::store(state_.cx[k], cx[k]);
      Ops::store(state_.cy[k], cy[k]);
      Ops::store_counts(state_.n[k], n[k]);
      state_.running[k] = running[k];
    }
  }

  // Writes the counts of vector k's finished cells and gives their lanes new
  // cells while there are any; a lane left without one idles.
  void refill(int k) {
    const unsigned running = Ops::mask_bits(state_.running[k]);
    for (int lane = 0; lane < width; ++lane) {
      const unsigned bit = 1u << (k * width + lane);
      if (running & (1u << lane)) continue;
      if (held_ & bit)
        steps_[cell_[k][lane]] = std::min(static_cast<std::uint64_t>(state_.n[k][lane]), limit_);
      held_ &= ~bit;
      state_.x[k][lane] = state_.y[k][lane] = state_.yy[k][lane] = 0;
      state_.cx[k][lane] = state_.cy[k][lane] = 0;
      state_.n[k][lane] = 0;
      CellTaker::Cell cell;
      if (!taker_.take(cell)) continue;
      held_ |= bit;
      cell_[k][lane] = cell.index;
      state_.cx[k][lane] = cell.X;
      state_.cy[k][lane] = cell.Y;
    }
    state_.running[k] = Ops::mask_of_bits(held_ >> (k * width) & vector_bits);
  }

  // Between stretches, in memory: z, its Y1*Y1, the cell centre and the steps
  // taken, lane by lane, and the running lanes.
  struct State {
    alignas(64) double x[vectors][width], y[vectors][width], yy[vectors][width];
    alignas(64) double cx[vectors][width], cy[vectors][width];
    alignas(64) std::int64_t n[vectors][width];
    Mask running[vectors];
  };

  CellTaker taker_;
  std::uint64_t* steps_;
  const std::uint64_t limit_;
  State state_{};
  std::size_t cell_[vectors][width];
  unsigned held_ = 0;  // bit k * width + lane: the lane holds a cell
};

template <class Ops>
void run_vector_lanes(ColumnQueue& columns, std::uint64_t limit) {
  VectorLanes<Ops>(columns, limit).run();
}

}  // namespace mandel16::vector_peer
