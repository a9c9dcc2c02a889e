#pragma once

#include <atomic>
#include <cstdint>

#include "render/scan/private/cache_line.h"
#include "render/scan/thread_sleep.h"

namespace mandel16 {

// The workers of a count ring that sleep until there is work, and waking them
// one at a time. A sleeper woken stays counted asleep until it runs, which on
// a CPU shared with other programs can take a while: it is woken once, not
// again for every batch handed out meanwhile, each of which would cost the
// waking thread a system call for nothing.
class SleepingWorkers {
 public:
  // Sleeps unless `work_there()` holds once this thread is counted asleep, so
  // that work that comes just now either is seen or wakes it; returns once
  // woken, or at once. A wake meant for another sleeper may be taken: that one
  // sleeps on until a later wake.
  template <class WorkThere>
  void sleep_unless(WorkThere work_there) {
    const std::uint32_t signal = signal_.load(std::memory_order_acquire);
    sleeping_.fetch_add(1, std::memory_order_seq_cst);
    if (!work_there()) wait_while_equal(signal_, signal);
    sleeping_.fetch_sub(1, std::memory_order_relaxed);
    // Back from the sleep, woken or not: one wake on its way fewer, if any.
    unsigned on_their_way = on_their_way_.load(std::memory_order_relaxed);
    while (on_their_way > 0 && !on_their_way_.compare_exchange_weak(on_their_way, on_their_way - 1,
                                                                    std::memory_order_relaxed)) {
    }
  }

  // Whether any worker may sleep: a hint, seen late.
  bool any() const { return sleeping_.load(std::memory_order_relaxed) > 0; }

  // Wakes a sleeper not yet woken, if there is one; returns whether it did.
  // The work that it is woken for must be there before the call.
  bool wake_one() {
    // Against a worker going to sleep at this moment: it counts itself asleep
    // before it looks for work a last time.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    const unsigned sleeping = sleeping_.load(std::memory_order_relaxed);
    unsigned on_their_way = on_their_way_.load(std::memory_order_relaxed);
    do {
      if (on_their_way >= sleeping) return false;
    } while (!on_their_way_.compare_exchange_weak(on_their_way, on_their_way + 1,
                                                  std::memory_order_relaxed));
    signal_.fetch_add(1, std::memory_order_release);
    wake_one_waiting(signal_);
    return true;
  }

  // Wakes every sleeper, also those about to sleep: the work that they would
  // look for (its end, say) must be there before the call.
  void wake_all() {
    signal_.fetch_add(1, std::memory_order_seq_cst);
    wake_all_waiting(signal_);
  }

 private:
  // Each on a cache line of its own: the workers waiting awake read the
  // count all the time.
  alignas(cache_line) std::atomic<unsigned> sleeping_{0};
  // Changes when a sleeper is to wake.
  alignas(cache_line) std::atomic<std::uint32_t> signal_{0};
  // Of the sleepers, the ones woken that have not yet come back.
  std::atomic<unsigned> on_their_way_{0};
};

}  // namespace mandel16
