#pragma once

// The vectorised peer's kernel: the plain double escape loop (see
// bench/plain_double_loop.h) in vector registers, as a user who needs no
// exactness would write it. Built with fused multiply-adds where the
// processor has them (MANDEL16_FUSED_PEER), its counts may differ from the
// plain loop's by a step at a few cells; built without, they are the plain
// loop's exactly.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "bench/peers/peer_picture.h"

namespace mandel16 {

// The most steps the plain loop takes with the limit NMAX: it steps while
// NMAX > 1 + steps (none for a NaN); at most 2^62 - 1.
std::uint64_t plain_loop_limit(double NMAX);

// A picture's columns, handed out whole to the threads that count them, and
// the counts they write.
class ColumnQueue {
 public:
  ColumnQueue(const PeerCells& cells, std::span<std::uint64_t> steps)
      : cells_(cells), steps_(steps) {}

  const PeerCells& cells() const { return cells_; }
  std::span<std::uint64_t> steps() const { return steps_; }

  // The next column not yet taken, or false once all are.
  bool take(std::size_t& column) {
    column = next_.fetch_add(1, std::memory_order_relaxed);
    return column < cells_.X.size();
  }

 private:
  const PeerCells& cells_;
  std::span<std::uint64_t> steps_;
  std::atomic<std::size_t> next_{0};
};

// Counts the plain loop's steps, at most `limit`, at every cell of the columns
// it takes from `columns` until none is left, into columns.steps(); a lane
// that finishes its cell takes the next one. Any number of threads may share
// `columns`. Each runs only on a processor that has its instructions.
#if defined(__x86_64__)
void vector_escape_loop_avx512(ColumnQueue& columns, std::uint64_t limit);  // 4 x 8 lanes
void vector_escape_loop_avx2(ColumnQueue& columns, std::uint64_t limit);    // 4 x 4 lanes
#endif
void vector_escape_loop_portable(ColumnQueue& columns,
                                 std::uint64_t limit);  // 4 x 2 lanes, never fused

using VectorEscapeLoop = void (*)(ColumnQueue&, std::uint64_t);

struct NamedEscapeLoop {
  VectorEscapeLoop loop;
  const char* name;
};

// Those that this processor runs, the widest first.
std::vector<NamedEscapeLoop> runnable_vector_escape_loops();

}  // namespace mandel16
