/*
 * Checks how keys reach the program through poll_key and wait_for_key, and that a closed window
 * ends the program from either call. Keys come from the machine's queue or from batches scripted
 * into the headless platform.
 */
#include <gtest/gtest.h>

#include "platform/headless_platform.h"
#include "screen/keyboard.h"
#include "screen/machine.h"
#include "tests/support/program_end.h"

namespace mandel16 {
namespace {

using test_support::report_of_end;

TEST(PollKey, ReturnsQueuedKeysOneAtATimeAsTexts) {
  HeadlessPlatform platform;
  Machine m(platform);
  EXPECT_EQ(poll_key(m), "");
  m.keys = {{27, 1}, {0, 59}, {'a', 30}};
  EXPECT_EQ(poll_key(m), Text(1, '\x1b'));
  // A key with code 0 comes back as two characters, the zero and its scan code, while {'a', 30}
  // gives just "a".
  EXPECT_EQ(poll_key(m), (Text{'\0', 59}));
  EXPECT_EQ(poll_key(m), "a");
  EXPECT_EQ(poll_key(m), "");
}

TEST(WaitForKey, TakesScriptedBatchesOnlyWhenTheQueueIsEmpty) {
  HeadlessPlatform platform({{{'a', 0}}, {{'b', 0}}});
  Machine m(platform);
  m.keys = {{'x', 0}};
  EXPECT_EQ(wait_for_key(m).code, 'x');
  EXPECT_EQ(wait_for_key(m).code, 'a');
  EXPECT_EQ(wait_for_key(m).code, 'b');
  // Both batches are used up by now, so a further wait throws instead of blocking.
  EXPECT_THROW(wait_for_key(m), KeysExhausted);
}

// A window that the user has closed.
class ClosedWindow : public HeadlessPlatform {
 public:
  bool refresh(const Framebuffer&, KeyQueue&) override { return false; }
  bool wait_for_keys(const Framebuffer&, KeyQueue&) override { return false; }
};

TEST(ClosingTheWindow, EndsTheProgramNormallyWhileWaiting) {
  ClosedWindow platform;
  Machine m(platform);
  EXPECT_EQ(report_of_end([&] { wait_for_key(m); }), "");
}

TEST(ClosingTheWindow, EndsTheProgramNormallyWhilePolling) {
  ClosedWindow platform;
  Machine m(platform);
  EXPECT_EQ(report_of_end([&] {
              // With <= the loop makes units_between_clock_checks + 1 polls, so the test does not
              // depend on the first poll noticing the closed window.
              for (int poll = 0; poll <= DisplayPacer::units_between_clock_checks; ++poll)
                poll_key(m);
            }),
            "");
}

}  // namespace
}  // namespace mandel16
