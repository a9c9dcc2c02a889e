#include "render/scan/word_wait.h"

#include <windows.h>

namespace mandel16 {

// std::atomic<std::uint32_t> is the word itself, as the system's wait reads it.
static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));

void wait_while_equal(const std::atomic<std::uint32_t>& word, std::uint32_t old) {
  if (word.load(std::memory_order_acquire) != old) return;
  WaitOnAddress(const_cast<std::atomic<std::uint32_t>*>(&word), &old, sizeof old, INFINITE);
  std::atomic_thread_fence(std::memory_order_acquire);
}

void wake_one_waiting(std::atomic<std::uint32_t>& word) { WakeByAddressSingle(&word); }

void wake_all_waiting(std::atomic<std::uint32_t>& word) { WakeByAddressAll(&word); }

}  // namespace mandel16
