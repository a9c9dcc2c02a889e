#include "tools/replay/run_watch.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace mandel16 {
namespace {

std::string seconds_text(RunLimits::Seconds seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", seconds.count());
  return std::string(text) + (seconds.count() == 1 ? " second" : " seconds");
}

// The screen's contents in 64 bits, word by word through a multiply and a
// shift that spread every bit of a word over the whole digest.
std::uint64_t screen_digest(const Framebuffer& pixels) {
  static_assert(sizeof(Framebuffer) % sizeof(std::uint64_t) == 0);
  std::uint64_t digest = 0x9e3779b97f4a7c15;
  for (std::size_t at = 0; at < pixels.size(); at += sizeof(std::uint64_t)) {
    std::uint64_t word;
    std::memcpy(&word, pixels.data() + at, sizeof word);
    digest = (digest ^ word) * 0xff51afd7ed558ccd;
    digest ^= digest >> 29;
  }
  return digest;
}

}  // namespace

void RunWatch::look(const Framebuffer& pixels, Clock::time_point now) {
  if (limits_.time_limit) {
    if (now - start_ >= *limits_.time_limit) {
      throw RunStopped("stopped at the time limit of " + seconds_text(*limits_.time_limit) +
                       ", the program still running without asking for a key");
    }
    return;
  }
  if (!limits_.still_limit) return;
  const std::uint64_t digest = screen_digest(pixels);
  const bool changed = last_digest_ ? digest != *last_digest_
                                    : std::any_of(pixels.begin(), pixels.end(), [](std::uint8_t p) { return p != 0; });
  last_digest_ = digest;
  if (changed) {
    still_since_ = now;
  } else if (now - still_since_ >= *limits_.still_limit) {
    throw RunStopped("stopped: the screen has not changed for " + seconds_text(*limits_.still_limit) +
                     " and the program has asked for no key, so its picture may never end "
                     "(--time-limit SECONDS lets a run go on longer)");
  }
}

}  // namespace mandel16
