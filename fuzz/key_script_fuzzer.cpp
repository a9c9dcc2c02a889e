// Fuzzes the whole program on the headless platform with key scripts: every
// input that is a key script (the replay tool's notation: characters, line ends,
// named keys in braces, {Wait}) is typed into the program, which runs under a
// budget of work so that no input runs long. Besides the sanitizers'
// findings, a broken property aborts the run with the property's name:
// - the run ends in one of three ways: the program ends, it waits for a key
//   the script lacks, or the budget stops it; nothing else escapes it;
// - only a program that has ended writes on its terminal, and then nothing or
//   one failure report: a line end, then "Error N at pgm-ctr: S" with N 5, 6
//   or 11 and S a site number;
// - a program that has ended has given the screen back;
// - the script decoded in two pieces gives what it gives whole: the same keys,
//   or the same refusal.
// Built with -DMANDEL16_FUZZ=ON (fuzz/CMakeLists.txt) and run by
// scripts/run_fuzzer.sh key_script.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "platform/key_script.h"
#include "tools/replay/scripted_program.h"

namespace {

// Looks at the screen, each after a countdown of the display pacer's work:
// enough for the dialog, a small picture, its grid and a new picture or two.
constexpr std::uint64_t look_budget = 16;

void require(bool holds, const char* property) {
  if (holds) return;
  std::fprintf(stderr, "broken property: %s\n", property);
  std::abort();
}

bool is_site_number(std::string_view text) {
  return !text.empty() && text.size() <= 5 &&
         text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The keys of the script decoded in two pieces, cut in the middle, or the
// refusal's message.
mandel16::KeyBatches decoded_in_two_pieces(std::string_view script, std::string& refusal) {
  try {
    mandel16::KeyScriptDecoder decoder;
    decoder.take(script.substr(0, script.size() / 2));
    decoder.take(script.substr(script.size() / 2));
    return decoder.finish();
  } catch (const mandel16::KeyScriptError& error) {
    refusal = error.what();
    return {};
  }
}

bool is_failure_report(std::string_view terminal) {
  for (const std::string_view code : {"5", "6", "11"}) {
    const std::string start = "\nError " + std::string(code) + " at pgm-ctr: ";
    if (terminal.starts_with(start)) return is_site_number(terminal.substr(start.size()));
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view script(reinterpret_cast<const char*>(data), size);
  std::string refusal_in_pieces;
  const mandel16::KeyBatches in_pieces = decoded_in_two_pieces(script, refusal_in_pieces);
  mandel16::KeyBatches batches;
  try {
    batches = mandel16::parse_key_script(script);
  } catch (const mandel16::KeyScriptError& error) {
    require(refusal_in_pieces == error.what(),
            "a script decoded in pieces is refused as it is whole");
    return -1;  // no key script: not worth keeping
  }
  require(refusal_in_pieces.empty() && in_pieces == batches,
          "a script decoded in pieces gives its keys whole");
  // On the heap: the program's screen is large for a stack.
  const auto program = std::make_unique<mandel16::ScriptedProgram>(
      std::move(batches),
      mandel16::RunLimits{.time_limit = {}, .still_limit = {}, .look_budget = look_budget});
  program->run();
  const std::string terminal = program->terminal();
  require(!(program->ended() && program->stopped()), "a run that ended was not stopped");
  if (program->ended()) {
    require(terminal.empty() || is_failure_report(terminal),
            "the terminal shows nothing or one failure report");
    require(!program->machine().screen.in_graphics_mode,
            "an ended program has given the screen back");
  } else {
    require(terminal.empty(), "a program that has not ended has written nothing on its terminal");
  }
  return 0;
}
