#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "render/scan/private/cache_line.h"
#include "render/scan/thread_sleep.h"

namespace mandel16 {

// The workers of a count ring that sleep until there is work, and waking them
// one at a time. Each worker sleeps on a word of its own, and a waker takes a
// sleeper by changing that word from asleep to woken: the sleeper so taken is
// no longer counted asleep, so it is woken once, not again for every batch
// handed out before it runs (which on a CPU shared with other programs can
// take a while), and no wake is owed to a worker that has not slept.
class SleepingWorkers {
 public:
  // Room for `workers` sleepers, numbered from 0.
  explicit SleepingWorkers(std::size_t workers)
      : sleepers_(std::make_unique<Sleeper[]>(workers)), count_(workers) {}

  // Sleeps as worker `worker` unless `work_there()` holds once it is counted
  // asleep, so that work that comes just now either is seen or wakes it;
  // returns once woken, or at once.
  template <class WorkThere>
  void sleep_unless(std::size_t worker, WorkThere work_there) {
    std::atomic<std::uint32_t>& state = sleepers_[worker].state;
    state.store(asleep, std::memory_order_seq_cst);
    sleeping_.fetch_add(1, std::memory_order_seq_cst);
    if (work_there()) {
      // Back at once, unless a waker has taken this sleeper meanwhile, and
      // with it the count.
      std::uint32_t expected = asleep;
      if (state.compare_exchange_strong(expected, awake, std::memory_order_relaxed))
        sleeping_.fetch_sub(1, std::memory_order_relaxed);
    }
    while (state.load(std::memory_order_acquire) == asleep) wait_while_equal(state, asleep);
    state.store(awake, std::memory_order_relaxed);
  }

  // Whether any worker may sleep: a hint, seen late.
  bool any() const { return sleeping_.load(std::memory_order_relaxed) > 0; }

  // Wakes a sleeper not yet woken, if there is one; returns whether it did.
  // The work that it is woken for must be there before the call.
  bool wake_one() {
    // Against a worker going to sleep at this moment: it counts itself asleep
    // before it looks for work a last time.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (sleeping_.load(std::memory_order_relaxed) == 0) return false;
    for (std::size_t i = 0; i < count_; ++i)
      if (take(sleepers_[i].state)) return true;
    return false;
  }

  // Wakes every sleeper, also those about to sleep: the work that they would
  // look for (its end, say) must be there before the call.
  void wake_all() {
    std::atomic_thread_fence(std::memory_order_seq_cst);
    for (std::size_t i = 0; i < count_; ++i) take(sleepers_[i].state);
  }

 private:
  static constexpr std::uint32_t awake = 0;
  static constexpr std::uint32_t asleep = 1;
  static constexpr std::uint32_t woken = 2;

  // Wakes the sleeper of `state` if it is asleep and no other waker has
  // taken it; returns whether this did.
  bool take(std::atomic<std::uint32_t>& state) {
    std::uint32_t expected = asleep;
    if (state.load(std::memory_order_relaxed) != asleep ||
        !state.compare_exchange_strong(expected, woken, std::memory_order_release,
                                       std::memory_order_relaxed))
      return false;
    sleeping_.fetch_sub(1, std::memory_order_relaxed);
    wake_one_waiting(state);
    return true;
  }

  // Each on a cache line of its own: a waker reads them all.
  struct Sleeper {
    alignas(cache_line) std::atomic<std::uint32_t> state{awake};
  };
  const std::unique_ptr<Sleeper[]> sleepers_;
  const std::size_t count_;
  // The sleepers not yet taken by a waker; the workers waiting awake read
  // it all the time.
  alignas(cache_line) std::atomic<unsigned> sleeping_{0};
};

}  // namespace mandel16
