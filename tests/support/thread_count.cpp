/*
 * Counts the threads of the running process by asking the system, through a thread snapshot on
 * Windows and /proc elsewhere, and samples that count until it settles. A count that cannot be
 * read fails the current test and yields 0.
 */
#include "tests/support/thread_count.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>
#endif

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace mandel16::test_support {

#ifdef _WIN32
int threads_of_this_process() {
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) {
    ADD_FAILURE() << "no snapshot of the threads";
    return 0;
  }
  int threads = 0;
  THREADENTRY32 entry{};
  // Thread32First fails unless the structure's size is set beforehand.
  entry.dwSize = sizeof entry;
  // The snapshot covers the threads of the whole system, so only those owned by this process are
  // counted.
  for (bool more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
    if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++threads;
  CloseHandle(snapshot);
  return threads;
}
#else
int threads_of_this_process() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
  ADD_FAILURE() << "no thread count in /proc/self/status";
  return 0;
}
#endif

int steady_thread_count() {
  int threads = threads_of_this_process();
  // Ten equal readings in a row end the wait, and any change starts the run again. After 300
  // waits, about three seconds, the latest count is returned even if it is still changing.
  for (int unchanged = 0, wait = 0; unchanged < 10 && wait < 300; ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const int now = threads_of_this_process();
    unchanged = now == threads ? unchanged + 1 : 0;
    threads = now;
  }
  return threads;
}

}  // namespace mandel16::test_support
