#include <gtest/gtest.h>
#include <malloc.h>

#include "app/picture_cycle.h"
#include "app/run_program.h"
#include "tests/support/screen_text.h"
#include "tests/support/thread_count.h"
#include "tests/support/typed_keys.h"
#include "tools/replay/scripted_program.h"

namespace mandel16 {
namespace {

using test_support::typed;

// The characters shown on a text row from `column` on.
std::string shown(const Machine& m, int row, int column, std::size_t length) {
  // Columns count from 1 and string positions from 0, so column 55 starts at index 54.
  return text_row(m, row).substr(static_cast<std::size_t>(column - 1), length);
}

// The answers in dialog order: A1, A2, B1, B2, the A and B resolutions, the iteration limit, grade
// and line/point. Eight cells each way keep the scan short.
const std::string small_picture = "-2\r1\r-1.5\r1.5\r8\r8\r20\rn\rl\r";

TEST(PictureCycle, LabelsThePictureAndAsksForANewOne) {
  ScriptedProgram program({typed(small_picture)});
  program.run();
  ASSERT_FALSE(program.ended());
  const Machine& m = program.machine();
  EXPECT_EQ(shown(m, 28, 1, 3), "-2 ");
  EXPECT_EQ(shown(m, 28, 43, 3), " 1 ");
  EXPECT_EQ(shown(m, 2, 55, 5), " 1.5 ");
  EXPECT_EQ(shown(m, 26, 55, 5), "-1.5 ");
  EXPECT_EQ(shown(m, 28, 65, 14), "< Esc > = SAIR");
  EXPECT_EQ(shown(m, 27, 60, 14), "mandel16 (GPL)");
  EXPECT_EQ(shown(m, 25, 55, 22), "NEW GRAPHIC ? [Y/N]:? ");
  // The 22 characters of the question start at column 55 and end at 76, which leaves the cursor on
  // 77.
  EXPECT_EQ(m.cursor, (TextCursor{25, 77}));
  // The light-cyan border around the viewport.
  EXPECT_EQ(pixel_at(m.screen.pixels, 3, 3), 11);
  EXPECT_EQ(pixel_at(m.screen.pixels, 417, 417), 11);
}

TEST(PictureCycle, LongestLabelOverwritesTheFirstCharacterOfTheExitHint) {
  ScriptedProgram program({typed("-1\r-1.23456789012345E-100\r-1\r1\r4\r4\r10\rn\rl\r")});
  program.run();
  ASSERT_FALSE(program.ended());
  // The label is 22 characters and a trailing blank, so from column 43 it reaches column 65, and
  // that blank replaces the "<" of the hint.
  EXPECT_EQ(shown(program.machine(), 28, 43, 36), "-1.23456789012345E-100  Esc > = SAIR");
}

TEST(PictureCycle, AnswersToTheQuestion) {
  struct Case {
    std::string answer;
    bool ends;
  };
  const Case cases[] = {{"n\r", true}, {"  n\r", true},    {"No thanks\r", true},
                        {"\r", false}, {"maybe\r", false}, {"yes\r", false}};
  for (const Case& c : cases) {
    ScriptedProgram program({typed(small_picture), typed(c.answer)});
    program.run();
    EXPECT_EQ(program.ended(), c.ends) << c.answer;
    EXPECT_EQ(program.terminal(), "") << c.answer;
  }
}

// With a limit of at most 1 the scan takes no step and never looks at the
// keyboard: a key typed right after the last answer reaches the question as if
// typed at it. The limit is typed as 1, 0.5, 0, -3 and as a text that is no
// number (0).
TEST(PictureCycle, KeysTypedDuringAScanWithoutStepsReachTheQuestion) {
  const std::string limits[] = {"1", "0.5", "0", "-3", "none"};
  for (const std::string& NMAX : limits) {
    const std::string answers = "-2\r1\r-1.5\r1.5\r1\r1\r" + NMAX + "\rn\rl\r";
    {
      // The extra key is in the same batch as the answers, so it is not held back until the
      // question is asked.
      ScriptedProgram program({typed(answers + "x")});
      program.run();
      ASSERT_FALSE(program.ended()) << NMAX;
      EXPECT_EQ(shown(program.machine(), 25, 55, 23), "NEW GRAPHIC ? [Y/N]:? x") << NMAX;
    }
    {
      // Esc on the question's empty line is ignored.
      ScriptedProgram program({typed(answers + "\033")});
      program.run();
      ASSERT_FALSE(program.ended()) << NMAX;
      EXPECT_EQ(shown(program.machine(), 25, 55, 22), "NEW GRAPHIC ? [Y/N]:? ") << NMAX;
      EXPECT_EQ(program.machine().cursor, (TextCursor{25, 77})) << NMAX;
    }
    {
      ScriptedProgram program({typed(answers + "N\r")});
      program.run();
      EXPECT_TRUE(program.ended()) << NMAX;
      EXPECT_EQ(program.terminal(), "") << NMAX;
    }
  }
}

TEST(PictureCycle, AnotherAnswerAsksAgainAtTheSamePlace) {
  // "what" fills columns 77 to 80, so clearing up to 78 removes only "wh".
  ScriptedProgram program({typed(small_picture), typed("what\r")});
  program.run();
  const Machine& m = program.machine();
  EXPECT_EQ(shown(m, 25, 55, 22), "NEW GRAPHIC ? [Y/N]:? ");
  // The blanks reach column 78 only: the end of the old answer stays.
  EXPECT_EQ(shown(m, 25, 79, 2), "at");
  EXPECT_EQ(m.cursor, (TextCursor{25, 77}));
}

TEST(PictureCycle, NewPictureStartsFromAScreenLikeTheFirst) {
  ScriptedProgram fresh({});
  fresh.run();
  // Both runs stop at the first prompt of the dialog, one at program start and one after the Y, so
  // their screens can be compared whole.
  ScriptedProgram restarted({typed(small_picture), typed("Y\r")});
  restarted.run();
  ASSERT_FALSE(restarted.ended());
  EXPECT_EQ(restarted.machine().screen.pixels, fresh.machine().screen.pixels);
  EXPECT_EQ(restarted.machine().cursor, fresh.machine().cursor);
}

TEST(PictureCycle, VeryLongAnswerScrollsTheWholeScreenByOneRow) {
  const std::string answer(244, 'x');
  ScriptedProgram typing({typed(small_picture), typed(answer)});
  typing.run();
  ScriptedProgram entered({typed(small_picture), typed(answer + "\r")});
  entered.run();
  const Framebuffer& before = typing.machine().screen.pixels;
  const Framebuffer& after = entered.machine().screen.pixels;
  // Text rows 1 to 28 and the picture move up by one row; only the question,
  // asked again on row 25, is drawn anew.
  for (int y = 0; y < 27 * 16; ++y) {
    if (y >= 24 * 16 && y < 25 * 16) continue;
    for (int x = 0; x < screen_width; ++x)
      ASSERT_EQ(pixel_at(after, x, y), pixel_at(before, x, y + 16)) << x << "," << y;
  }
  EXPECT_EQ(shown(entered.machine(), 24, 55, 26), "NEW GRAPHIC ? [Y/N]:? xxxx");
  EXPECT_EQ(shown(entered.machine(), 25, 55, 22), "NEW GRAPHIC ? [Y/N]:? ");
}

TEST(PictureCycle, FailureReportsOfTheDialogAndTheWindow) {
  struct Case {
    std::string keys;
    std::string report;
  };
  // 1E400 has decimal exponent 401, far below the reader's own cutoff of 4933, so it is the store
  // to a double that overflows. Two rows have equal A bounds: with B from -1 to 1 the dialog
  // itself fails with 11, while with B from 1 to -1 it runs to its last answer and 5 follows.
  const Case cases[] = {
      {"-2\r1E400\r", "Error 6 at pgm-ctr: 1208"},
      {"-1E300\r1E300\r-1\r", "Error 6 at pgm-ctr: 1394"},
      {"0\r0\r-1\r1\r4\r4\r20\r", "Error 11 at pgm-ctr: 1901"},
      {"0\r0\r1\r-1\r4\r4\r20\rn\rl\r", "Error 5 at pgm-ctr: 305"},
      {"-2\r1\r-1\r1\r0\r4\r20\rn\rl\r", "Error 11 at pgm-ctr: 428"},
      {"-2\r1\r-1\r1\r4\r0\r20\rn\rl\r", "Error 11 at pgm-ctr: 452"},
      {"-2\r1\r-1\r1\r4\r1E39\r", "Error 6 at pgm-ctr: 1646"},
      {"1E39\r1.0000001E39\r-1\r1\r4\r4\r20\rn\rl\r", "Error 6 at pgm-ctr: 305"},
      {"-2\r1\r0\r1E-37\r4\r4\r20\rn\rl\r", "Error 6 at pgm-ctr: 308"},
  };
  for (const Case& c : cases) {
    ScriptedProgram program({typed(c.keys)});
    program.run();
    EXPECT_TRUE(program.ended()) << c.keys;
    EXPECT_EQ(program.terminal(), "\n" + c.report) << c.keys;
  }
}

TEST(PictureCycle, OverflowOfABoundIsReportedBeforeTheSpanIsShown) {
  ScriptedProgram program({typed("-2\r1E400\r")});
  program.run();
  // These 13 blank cells are where "DA=ABS(A2-A1)" would stand.
  EXPECT_EQ(shown(program.machine(), 6, 57, 13), std::string(13, ' '));
}

TEST(PictureCycle, ZeroCellsAcrossFailsAfterTheLabelsBeforeAnyCell) {
  ScriptedProgram program({typed("-2\r1\r-1\r1\r0\r4\r20\rn\rl\r")});
  program.run();
  const Machine& m = program.machine();
  EXPECT_EQ(shown(m, 26, 55, 3), "-1 ");
  for (int y = picture_area.top; y <= picture_area.bottom; ++y)
    for (int x = picture_area.left; x <= picture_area.right; ++x)
      ASSERT_EQ(pixel_at(m.screen.pixels, x, y), 0);
}

// Records, at each new-picture question, the picture's number and the keys
// still queued.
class QuestionRecorder : public HeadlessPlatform {
 public:
  using HeadlessPlatform::HeadlessPlatform;
  void asking_new_picture(int picture, KeyQueue& keys) override {
    std::string queued;
    for (const Key& key : keys) queued += static_cast<char>(key.code);
    questions.push_back({picture, queued});
  }
  std::vector<std::pair<int, std::string>> questions;
};

TEST(PictureCycle, TellsThePlatformOfEachNewPictureQuestion) {
  // A scan without steps leaves the key typed after the last answer queued.
  const std::string no_steps = "-2\r1\r-1.5\r1.5\r1\r1\r1\rn\rl\r";
  QuestionRecorder platform(
      {typed(small_picture), typed("maybe\r"), typed("y\r" + no_steps + "x")});
  Machine m(platform);
  std::string terminal;
  EXPECT_THROW(run_program(m, terminal), KeysExhausted);
  const std::vector<std::pair<int, std::string>> expected = {{1, ""}, {1, ""}, {2, "x"}};
  EXPECT_EQ(platform.questions, expected);
}

// The heap in use as glibc counts it.
#if !defined(__SANITIZE_ADDRESS__) && defined(__GLIBC__)
// Counts the heap in use each time the program waits at the new-picture question.
class HeapRecorder : public HeadlessPlatform {
 public:
  using HeadlessPlatform::HeadlessPlatform;
  bool wait_for_keys(const Framebuffer& pixels, KeyQueue& keys) override {
    // The worker team is made in the background while the first dialog is
    // answered, and takes its share of the heap once: counted from when all
    // its threads are there.
    if (in_use.empty()) test_support::steady_thread_count();
    in_use.push_back(mallinfo2().uordblks);
    return HeadlessPlatform::wait_for_keys(pixels, keys);
  }
  std::vector<std::size_t> in_use;
};

// The allocator keeps some freed blocks in per-thread caches, which count as
// in use, and fills them over the first few dozen pictures, depending on the
// order in which the threads' work ends: what is looked at is the heap once
// they are full, over enough pictures that a block kept per picture shows.
TEST(PictureCycle, ManyNewPicturesUseNoMoreMemoryThanTheFirstFew) {
  const int pictures = 100;
  const std::size_t steady_from = 40;
  std::vector<std::vector<Key>> batches = {typed(small_picture)};
  for (int i = 1; i < pictures; ++i) batches.push_back(typed("y\r" + small_picture));
  HeapRecorder platform(batches);
  Machine m(platform);
  std::string terminal;
  EXPECT_THROW(run_program(m, terminal), KeysExhausted);
  ASSERT_GE(platform.in_use.size(), static_cast<std::size_t>(pictures));
  EXPECT_LE(platform.in_use.back(), platform.in_use[steady_from] + 1024);
}
#endif

}  // namespace
}  // namespace mandel16
