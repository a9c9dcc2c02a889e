#pragma once

#include <atomic>
#include <cstdint>

namespace mandel16 {

// A thread's sleep on a 32-bit word until another changes it, as
// std::atomic's wait and notify. On Windows the system's own wait on an
// address serves instead (word_wait_windows.cpp): there the C++ library's
// waits, kept in a table of its own, can miss a notify, and a worker then
// sleeps through the end of its team.

#ifdef _WIN32
// Returns once `word` no longer holds `old`, or spuriously; the load after it
// acquires.
void wait_while_equal(const std::atomic<std::uint32_t>& word, std::uint32_t old);
// Wakes one of the threads waiting on `word`, or all of them.
void wake_one_waiting(std::atomic<std::uint32_t>& word);
void wake_all_waiting(std::atomic<std::uint32_t>& word);
#else
inline void wait_while_equal(const std::atomic<std::uint32_t>& word, std::uint32_t old) {
  word.wait(old, std::memory_order_acquire);
}
inline void wake_one_waiting(std::atomic<std::uint32_t>& word) { word.notify_one(); }
inline void wake_all_waiting(std::atomic<std::uint32_t>& word) { word.notify_all(); }
#endif

}  // namespace mandel16
