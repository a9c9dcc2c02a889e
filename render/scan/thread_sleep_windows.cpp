/*
 * Carries out the header's word waits, mutex and condition variable with the system's address
 * waits, slim locks and condition variables. The last two live in place in the classes' void*
 * members, which keeps windows.h out of the header and leaves nothing to destroy.
 */
#include "render/scan/thread_sleep.h"

#include <windows.h>

namespace mandel16 {

// std::atomic<std::uint32_t> is the word itself, as the system's wait reads
// it; the slim lock and the condition variable are a pointer's size, and
// start as a null one.
static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));
static_assert(sizeof(SRWLOCK) == sizeof(void*) && sizeof(CONDITION_VARIABLE) == sizeof(void*));

namespace {

PSRWLOCK system_lock(void*& lock) { return reinterpret_cast<PSRWLOCK>(&lock); }
PCONDITION_VARIABLE system_condition(void*& condition) {
  return reinterpret_cast<PCONDITION_VARIABLE>(&condition);
}

}  // namespace

void wait_while_equal(const std::atomic<std::uint32_t>& word, std::uint32_t old) {
  if (word.load(std::memory_order_acquire) != old) return;
  // Compares the word with `old` once more before sleeping, so a change and wake that fall between
  // the load above and this call are not missed.
  WaitOnAddress(const_cast<std::atomic<std::uint32_t>*>(&word), &old, sizeof old, INFINITE);
  std::atomic_thread_fence(std::memory_order_acquire);
}

void wake_one_waiting(std::atomic<std::uint32_t>& word) { WakeByAddressSingle(&word); }

void wake_all_waiting(std::atomic<std::uint32_t>& word) { WakeByAddressAll(&word); }

void SleepMutex::lock() { AcquireSRWLockExclusive(system_lock(lock_)); }

void SleepMutex::unlock() { ReleaseSRWLockExclusive(system_lock(lock_)); }

bool SleepMutex::try_lock() { return TryAcquireSRWLockExclusive(system_lock(lock_)) != 0; }

void SleepCondition::notify_one() { WakeConditionVariable(system_condition(condition_)); }

void SleepCondition::notify_all() { WakeAllConditionVariable(system_condition(condition_)); }

void SleepCondition::sleep(std::unique_lock<SleepMutex>& lock, unsigned long milliseconds) {
  // The flags of 0 mean the lock is held exclusively, as lock() takes it. It is held again on
  // return, after a timeout too; the result can be dropped because both callers test `ready`
  // again.
  SleepConditionVariableSRW(system_condition(condition_), system_lock(lock.mutex()->lock_),
                            milliseconds, 0);
}

}  // namespace mandel16
