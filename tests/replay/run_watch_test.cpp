#include "tools/replay/run_watch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/key_script.h"
#include "tools/replay/scripted_program.h"

namespace mandel16 {
namespace {

using namespace std::chrono_literals;
using Clock = RunWatch::Clock;

// What a watch does when the program shows its screen at these moments
// (seconds after the start), the screen changing or not each time.
struct Look {
  double at;
  bool screen_changed;
};

struct WatchCase {
  const char* name;
  RunLimits limits;
  std::vector<Look> looks;
  int stops_at_look;   // -1: never stops
  const char* reason;  // a part of the message
};

TEST(RunWatch, StopsAtTheTimeLimitOrWhenTheScreenStaysTheSame) {
  const RunLimits time_limit{.time_limit = RunLimits::Seconds(2),
                             .still_limit = {},
                             .look_budget = {}};
  const RunLimits still_limit{.time_limit = {},
                              .still_limit = RunLimits::Seconds(1.5),
                              .look_budget = {}};
  const WatchCase cases[] = {
      {"no limits", {}, {{1, false}, {1e6, false}}, -1, ""},
      {"before the time limit", time_limit, {{0.5, true}, {1.99, false}}, -1, ""},
      {"at the time limit", time_limit, {{0.5, true}, {2, true}}, 1, "time limit of 2 seconds"},
      // With a time limit the screen may stay as it is for as long as it likes.
      {"a still screen within the time limit", time_limit, {{0.1, false}, {1.9, false}}, -1, ""},
      {"a screen that keeps changing",
       still_limit,
       {{1, true}, {2, true}, {3, true}, {4, true}},
       -1,
       ""},
      {"a still screen",
       still_limit,
       {{1, true}, {2, false}, {2.49, false}, {2.5, false}},
       3,
       "has not changed for 1.5 seconds"},
      {"a change starts the count again",
       still_limit,
       {{1, false}, {1.4, true}, {2.8, false}, {2.9, false}},
       3,
       "--time-limit"},
  };
  for (const WatchCase& c : cases) {
    const Clock::time_point start{};
    RunWatch watch(c.limits, start);
    Framebuffer pixels{};
    int stopped_at = -1;
    std::string message;
    for (std::size_t look = 0; look < c.looks.size() && stopped_at < 0; ++look) {
      if (c.looks[look].screen_changed) ++pixels[look];
      try {
        watch.look(pixels, start + std::chrono::duration_cast<Clock::duration>(
                                       RunLimits::Seconds(c.looks[look].at)));
      } catch (const RunStopped& stop) {
        stopped_at = static_cast<int>(look);
        message = stop.what();
      }
    }
    EXPECT_EQ(stopped_at, c.stops_at_look) << c.name;
    EXPECT_NE(message.find(c.reason), std::string::npos) << c.name << ": " << message;
  }
}

// The picture of the whole set with N max beyond every count the iteration
// can reach: the first cell inside the set never ends.
const std::string endless_picture = "-2\n1\n-1.5\n1.5\n64\n64\n1E9\nn\nl\n";

TEST(ScriptedProgramLimits, EndlessPictureIsStoppedWithItsScreenAsItStood) {
  const RunLimits limits[] = {
      {.time_limit = RunLimits::Seconds(0.3), .still_limit = {}, .look_budget = {}},
      {.time_limit = {}, .still_limit = RunLimits::Seconds(0.3), .look_budget = {}},
      {.time_limit = {}, .still_limit = {}, .look_budget = 200}};
  for (const RunLimits& limit : limits) {
    ScriptedProgram program(parse_key_script(endless_picture), limit);
    program.run();
    EXPECT_FALSE(program.ended());
    ASSERT_TRUE(program.stopped());
    // The cells up to the endless one are painted: the viewport is no longer all black.
    const Framebuffer& pixels = program.machine().screen.pixels;
    bool painted = false;
    for (int y = 5; y < 416 && !painted; ++y)
      for (int x = 5; x < 416 && !painted; ++x) painted = pixel_at(pixels, x, y) != 0;
    EXPECT_TRUE(painted) << *program.stopped();
  }
}

TEST(ScriptedProgramLimits, PictureThatEndsIsNotStopped) {
  ScriptedProgram program(parse_key_script("-2\n1\n-1.5\n1.5\n64\n64\n50\nn\nl\n{Wait}N\n"),
                          {.time_limit = {},
                           .still_limit = RunLimits::Seconds(5),
                           .look_budget = {}});
  program.run();
  EXPECT_TRUE(program.ended());
  EXPECT_FALSE(program.stopped());
}

}  // namespace
}  // namespace mandel16
