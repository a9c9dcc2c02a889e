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

// Takes a word into a digest through a multiply and a shift that spread every
// bit of it over the whole digest; for a given word, a different digest
// before gives a different one after.
std::uint64_t taken_in(std::uint64_t digest, std::uint64_t word) {
  digest = (digest ^ word) * 0xff51afd7ed558ccd;
  return digest ^ (digest >> 29);
}

// The screen's contents in 64 bits, so that a change of any one word changes
// them. The words go in turn into four digests, which the processor works on
// side by side rather than one multiply after the other, taken together at
// the end.
std::uint64_t screen_digest(const Framebuffer& pixels) {
  constexpr std::size_t lanes = 4;
  static_assert(sizeof(Framebuffer) % (lanes * sizeof(std::uint64_t)) == 0);
  std::uint64_t digests[lanes] = {0x9e3779b97f4a7c15, 0xbf58476d1ce4e5b9, 0x94d049bb133111eb,
                                  0x2545f4914f6cdd1d};
  for (std::size_t at = 0; at < pixels.size(); at += lanes * sizeof(std::uint64_t)) {
#pragma GCC unroll 4
    for (std::size_t lane = 0; lane < lanes; ++lane) {
      std::uint64_t word;
      std::memcpy(&word, pixels.data() + at + lane * sizeof word, sizeof word);
      digests[lane] = taken_in(digests[lane], word);
    }
  }
  std::uint64_t digest = digests[0];
  for (std::size_t lane = 1; lane < lanes; ++lane) digest = taken_in(digest, digests[lane]);
  return digest;
}

}  // namespace

void RunWatch::look(const Framebuffer& pixels, Clock::time_point now) {
  if (limits_.look_budget && ++looks_ > *limits_.look_budget) {
    throw RunStopped("stopped after " + std::to_string(*limits_.look_budget) +
                     " looks at the screen, the budget of work, the program still running "
                     "without asking for a key");
  }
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
                                    : std::any_of(pixels.begin(), pixels.end(),
                                                  [](std::uint8_t p) { return p != 0; });
  last_digest_ = digest;
  if (changed) {
    still_since_ = now;
  } else if (now - still_since_ >= *limits_.still_limit) {
    throw RunStopped("stopped: the screen has not changed for " +
                     seconds_text(*limits_.still_limit) +
                     " and the program has asked for no key, so its picture may never end "
                     "(--time-limit SECONDS lets a run go on longer)");
  }
}

}  // namespace mandel16
