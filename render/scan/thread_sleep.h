#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>

#ifndef _WIN32
#include <condition_variable>
#endif

namespace mandel16 {

// How the scan's threads sleep until another wakes them: on a 32-bit word
// until another changes it, as std::atomic's wait and notify, and on a mutex
// and condition variable. On Windows the system's own serve instead
// (thread_sleep_windows.cpp): there the C++ library's atomic waits, kept in a
// table of its own, can miss a notify (a worker then sleeps through the end
// of its team), and its mutexes and condition variables take a trip through
// the system's kernel objects at every sleep and wake, where the system's
// slim locks and condition variables mostly need none.

#ifdef _WIN32
// Returns once `word` no longer holds `old`, or spuriously; the load after it
// acquires.
void wait_while_equal(const std::atomic<std::uint32_t>& word, std::uint32_t old);
// Wakes one of the threads waiting on `word`, or all of them.
void wake_one_waiting(std::atomic<std::uint32_t>& word);
void wake_all_waiting(std::atomic<std::uint32_t>& word);

// A mutex as std::mutex is one (lock, unlock, try_lock).
class SleepMutex {
 public:
  SleepMutex() = default;
  SleepMutex(const SleepMutex&) = delete;
  SleepMutex& operator=(const SleepMutex&) = delete;
  void lock();
  void unlock();
  bool try_lock();

 private:
  friend class SleepCondition;
  void* lock_ = nullptr;  // the system's SRWLOCK, which starts as none
};

// A condition variable as std::condition_variable is one, over a SleepMutex.
class SleepCondition {
 public:
  SleepCondition() = default;
  SleepCondition(const SleepCondition&) = delete;
  SleepCondition& operator=(const SleepCondition&) = delete;
  void notify_one();
  void notify_all();

  template <class Predicate>
  void wait(std::unique_lock<SleepMutex>& lock, Predicate ready) {
    while (!ready()) sleep(lock, forever);
  }

  // True when `ready` holds, false when the deadline has passed first.
  template <class Clock, class Duration, class Predicate>
  bool wait_until(std::unique_lock<SleepMutex>& lock,
                  const std::chrono::time_point<Clock, Duration>& deadline, Predicate ready) {
    while (!ready()) {
      if (deadline == std::chrono::time_point<Clock, Duration>::max()) {
        sleep(lock, forever);
        continue;
      }
      const auto now = Clock::now();
      if (now >= deadline) return false;
      // Rounded up, so that a wake at the deadline finds it passed.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
      sleep(lock, static_cast<unsigned long>(std::min<long long>(left, forever - 1)));
    }
    return true;
  }

 private:
  static constexpr unsigned long forever = 0xFFFFFFFF;  // the system's INFINITE
  // Sleeps, the mutex given back meanwhile, until woken, spuriously or not,
  // or `milliseconds` have passed.
  void sleep(std::unique_lock<SleepMutex>& lock, unsigned long milliseconds);
  void* condition_ = nullptr;  // the system's CONDITION_VARIABLE, which starts as none
};
#else
inline void wait_while_equal(const std::atomic<std::uint32_t>& word, std::uint32_t old) {
  word.wait(old, std::memory_order_acquire);
}
inline void wake_one_waiting(std::atomic<std::uint32_t>& word) { word.notify_one(); }
inline void wake_all_waiting(std::atomic<std::uint32_t>& word) { word.notify_all(); }

using SleepMutex = std::mutex;
using SleepCondition = std::condition_variable;
#endif

}  // namespace mandel16
