#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>

#include "core/framebuffer.h"

namespace mandel16 {

// How long a scripted run may go on without the program ending or asking for
// a key. Once the keys have run out during a picture, only the picture's end
// stops the program, and some pictures never end (a cell whose count can never
// reach N max, a cell step too small to move the scan), which no outside look
// can tell from one that is merely slow. So a run is bounded: by a time limit
// when one is given, otherwise by how long the screen may stay as it is.
struct RunLimits {
  using Seconds = std::chrono::duration<double>;
  std::optional<Seconds> time_limit;   // the run as a whole
  std::optional<Seconds> still_limit;  // the screen unchanged, while no time limit is set
  // At most this many looks at the screen while the program runs. With it set
  // the screen is shown at the end of every countdown of the display pacer's
  // work units, however little time has passed, so that it bounds the work
  // done, alike on every run.
  std::optional<std::uint64_t> look_budget;
};

// The screen stays as it is, by default, for at most this long.
inline constexpr RunLimits::Seconds default_still_limit{10};

// Thrown from inside the program when a limit is reached: the run stops, and
// the screen is read as it stands. `what` says why, for the user.
struct RunStopped : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Looks at the run whenever the program shows its screen: while drawing, that
// is once a frame.
class RunWatch {
 public:
  using Clock = std::chrono::steady_clock;

  RunWatch(const RunLimits& limits, Clock::time_point start)
      : limits_(limits), start_(start), still_since_(start) {}

  // Throws RunStopped when a limit has been reached at `now`.
  void look(const Framebuffer& pixels, Clock::time_point now);

 private:
  RunLimits limits_;
  Clock::time_point start_;
  std::uint64_t looks_ = 0;
  // The screen at the last look, as a digest rather than a copy, which would
  // add the screen's size to the memory every run touches; none before the
  // first look, when the screen is taken to be black, as it starts.
  std::optional<std::uint64_t> last_digest_;
  Clock::time_point still_since_;
};

}  // namespace mandel16
