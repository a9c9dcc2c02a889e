#include "tools/replay/run_watch.h"

#include <cstdio>
#include <string>

namespace mandel16 {
namespace {

std::string seconds_text(RunLimits::Seconds seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", seconds.count());
  return std::string(text) + (seconds.count() == 1 ? " second" : " seconds");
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
  if (pixels != last_pixels_) {
    last_pixels_ = pixels;
    still_since_ = now;
  } else if (now - still_since_ >= *limits_.still_limit) {
    throw RunStopped("stopped: the screen has not changed for " + seconds_text(*limits_.still_limit) +
                     " and the program has asked for no key, so its picture may never end "
                     "(--time-limit SECONDS lets a run go on longer)");
  }
}

}  // namespace mandel16
