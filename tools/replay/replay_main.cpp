// mandel16-replay: runs the plotter without a window, typing a key script, and
// writes what the screen shows when the script runs out or the program ends.

#include <cerrno>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "platform/key_script.h"
#include "platform/terminal_output.h"
#include "tools/replay/picture_files.h"
#include "tools/replay/run_watch.h"
#include "tools/replay/screen_reading.h"
#include "tools/replay/scripted_program.h"
#include "tools/replay/staged_file.h"

namespace mandel16 {
namespace {

constexpr std::string_view tool_name = "mandel16-replay";

// A stopped run has its own status although its outputs are written; after a failure or bad usage
// they cannot be relied on.
constexpr int status_done = 0;
constexpr int status_failed = 1;
constexpr int status_bad_usage = 2;
constexpr int status_stopped = 3;

constexpr std::string_view usage =
    "usage: mandel16-replay [--keys TEXT | --keys-file FILE] [--png OUT.png]\n"
    "                       [--text OUT.txt] [--indices OUT.pgm]\n"
    "                       [--time-limit SECONDS] [--write-through]\n"
    "Runs the plotter without a window on the keys given, and writes the screen as\n"
    "it stands when the keys run out or the program ends: --png a palette PNG,\n"
    "--text the text grid as UTF-8, --indices the palette indices as a binary PGM.\n"
    "Prints what the plotter prints on its terminal (a failure report, if any).\n"
    "A run that goes on without the program ending or asking for a key is stopped\n"
    "(status 3) after --time-limit SECONDS, or without it once the screen has not\n"
    "changed for 10 seconds. An existing output that is no regular file (a link, a\n"
    "FIFO, a device) is refused unless --write-through: then a link is followed, a\n"
    "FIFO or device written into. The outputs replace their files all or none.\n"
    "A keys file may hold at most 16 MiB.\n"
    "Keys: each character types itself, a line end is Enter, {{ is {, and {Enter}\n"
    "{Esc} {Backspace} {Tab} {Left} {Right} {Up} {Down} {Home} {End} {PgUp} {PgDn}\n"
    "{Ins} {Del} {F1}..{F24} {KP5} {Ctrl+A}..{Ctrl+Z} {Ctrl+Break} name keys; keys\n"
    "after {Wait} are held back until the program waits for a key with none left.\n";

// A mistake in how the tool was called: reported, and nothing is written.
struct BadUsage : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// An empty optional means the option was not given, which differs from an empty value: --keys with
// an empty text is a valid script without keys.
struct Options {
  std::optional<std::string> keys;
  std::optional<std::string> keys_file;
  std::optional<std::string> png;
  std::optional<std::string> text;
  std::optional<std::string> indices;
  std::optional<std::string> time_limit;
  bool write_through = false;
  bool help = false;
};

// A time limit: a positive, finite number of seconds, as a decimal, with a
// plus sign or without.
RunLimits::Seconds parse_seconds(const std::string& text) {
  double seconds = 0;
  const char* begin = text.data() + (text.starts_with('+') ? 1 : 0);
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(begin, end, seconds);
  if (error != std::errc{} || stop != end || !std::isfinite(seconds) || !(seconds > 0))
    throw BadUsage("--time-limit needs a number of seconds above 0, such as 30 or 0.5");
  return RunLimits::Seconds(seconds);
}

// Whether two paths name the same file: the same path once resolved, or two
// names (hard links) of one existing file.
bool same_file(const std::string& first, const std::string& second) {
  const auto resolved = [](const std::string& path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(absolute, error);
    return error ? absolute.lexically_normal() : canonical;
  };
  if (resolved(first) == resolved(second)) return true;
  std::error_code error;
  return std::filesystem::equivalent(first, second, error) && !error;
}

// Two outputs named by the same file would leave only one of them.
void refuse_shared_outputs(const Options& options) {
  const std::pair<const char*, const std::optional<std::string>*> outputs[] = {
      {"--png", &options.png}, {"--text", &options.text}, {"--indices", &options.indices}};
  for (std::size_t first = 0; first < std::size(outputs); ++first) {
    for (std::size_t second = first + 1; second < std::size(outputs); ++second) {
      const auto& [first_name, first_path] = outputs[first];
      const auto& [second_name, second_path] = outputs[second];
      if (*first_path && *second_path && same_file(**first_path, **second_path)) {
        throw BadUsage(std::string(first_name) + " and " + second_name + " name the same file, " +
                       **second_path);
      }
    }
  }
}

Options parse_options(int argc, char** argv) {
  Options options;
  const std::pair<std::string_view, std::optional<std::string>*> valued[] = {
      {"--keys", &options.keys},       {"--keys-file", &options.keys_file},
      {"--png", &options.png},         {"--text", &options.text},
      {"--indices", &options.indices}, {"--time-limit", &options.time_limit}};
  for (int next = 1; next < argc; ++next) {
    const std::string_view argument = argv[next];
    if (argument == "--help" || argument == "-h") {
      options.help = true;
      continue;
    }
    if (argument == "--write-through") {
      options.write_through = true;
      continue;
    }
    std::optional<std::string>* value = nullptr;
    for (const auto& [name, field] : valued)
      if (argument == name) value = field;
    if (!value) throw BadUsage("unknown argument " + std::string(argument) + " (see --help)");
    if (*value) throw BadUsage(std::string(argument) + " is given twice");
    if (next + 1 >= argc) throw BadUsage(std::string(argument) + " needs a value");
    *value = argv[++next];
    if (value->value().empty() && argument != "--keys")
      throw BadUsage(std::string(argument) + " needs a value, not an empty one");
  }
  if (options.keys && options.keys_file)
    throw BadUsage("--keys and --keys-file exclude each other");
  refuse_shared_outputs(options);
  return options;
}

// The most a keys file may hold: far more keys than any run types, and a
// bound on the memory that a large or endless file (/dev/zero) could take.
constexpr std::size_t most_keys_file_bytes = std::size_t{16} << 20;

// The keys of a keys file, decoded block by block as it is read, so that
// only the keys are kept; refused as soon as it holds more than the bound.
KeyBatches read_keys_file(const std::string& path) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                       &std::fclose);
  if (!file) throw BadUsage("cannot read " + path + ": " + std::strerror(errno));
  KeyScriptDecoder decoder;
  std::size_t read = 0;
  char block[65536];
  std::size_t count;
  while ((count = std::fread(block, 1, sizeof block, file.get())) > 0) {
    read += count;
    if (read > most_keys_file_bytes) {
      throw BadUsage(path + " holds more than " + std::to_string(most_keys_file_bytes >> 20) +
                     " MiB, the most a keys file may hold");
    }
    decoder.take(std::string_view(block, count));
  }
  if (std::ferror(file.get())) throw BadUsage("cannot read " + path + ": " + std::strerror(errno));
  return decoder.finish();
}

// An output named on the command line, staged from the start so that an
// unwritable path is found before the program runs.
struct Output {
  // Owns the staged file: dropping an Output that was not committed removes its temporary file.
  std::unique_ptr<StagedFile> file;
  void (*write)(const Framebuffer&, std::FILE*);
};

// Has the same signature as the picture writers, so that Output can hold any of them.
void write_screen_text(const Framebuffer& pixels, std::FILE* file) {
  const std::string text = screen_text(pixels);
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), file) != text.size()) {
    throw write_failure("the text could not be written");
  }
}

// The file an argument names. On Windows the program's arguments are UTF-8
// (its manifest sets the code page), which the library would take byte by
// byte; elsewhere the argument's bytes are the name.
std::filesystem::path path_of_argument(const std::string& argument) {
#ifdef _WIN32
  return std::filesystem::path(std::u8string(argument.begin(), argument.end()));
#else
  return argument;
#endif
}

std::vector<Output> stage_outputs(const Options& options) {
  std::vector<Output> outputs;
  const SpecialTarget special =
      options.write_through ? SpecialTarget::write_through : SpecialTarget::refuse;
  const auto stage = [&](const std::optional<std::string>& path,
                         void (*write)(const Framebuffer&, std::FILE*)) {
    if (!path) return;
    try {
      outputs.push_back({std::make_unique<StagedFile>(path_of_argument(*path), special), write});
    } catch (const std::runtime_error& error) {
      throw BadUsage(error.what());
    }
  };
  stage(options.png, &write_palette_png);
  stage(options.text, &write_screen_text);
  stage(options.indices, &write_index_pgm);
  return outputs;
}

// The tool lives for one run: memory the program frees is kept for its next
// allocations rather than handed back to the system and taken again as new
// pages, each of which costs a fault. Blocks up to largest_heap_block come
// from the heap (the scan's count ring among them, whose pages the PNG's
// encoder then takes up), and up to most_kept_free stays free at its top.
// The few allocations of the team's threads (the starter's, as it makes the
// workers) come from the same heap: a thread's first allocation would map a
// heap of its own, a large reservation cut to size in three more calls, each
// of which the system makes known to every CPU the process runs on.
constexpr int largest_heap_block = 16 << 20;
constexpr int most_kept_free = 64 << 20;

void set_up_heap() {
#ifdef __GLIBC__
  mallopt(M_MMAP_THRESHOLD, largest_heap_block);
  mallopt(M_TRIM_THRESHOLD, most_kept_free);
  mallopt(M_ARENA_MAX, 1);
#endif
}

// Says on standard error what went wrong.
void complain(std::string_view message) {
  // A string_view need not end in a null character, so its length is passed as the precision.
  std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(tool_name.size()), tool_name.data(),
               static_cast<int>(message.size()), message.data());
}

// A write beyond the limit on file sizes (ulimit -f) fails (EFBIG) and is
// reported, as any other write error is, rather than ending the tool.
void fail_writes_beyond_size_limit() {
#ifdef SIGXFSZ
  std::signal(SIGXFSZ, SIG_IGN);
#endif
}

int replay(int argc, char** argv) {
  // Standard output without a reader is an output that cannot be written.
  ignore_broken_pipes();
  fail_writes_beyond_size_limit();
  set_up_heap();
  std::vector<Output> outputs;
  KeyBatches batches;
  RunLimits limits;
  try {
    const Options options = parse_options(argc, argv);
    if (options.help)
      return write_to_terminal(usage, tool_name, "the usage") ? status_done : status_failed;
    if (options.time_limit) {
      limits.time_limit = parse_seconds(*options.time_limit);
    } else {
      limits.still_limit = default_still_limit;
    }
    try {
      batches = options.keys_file ? read_keys_file(*options.keys_file)
                                  : parse_key_script(options.keys.value_or(""));
    } catch (const KeyScriptError& error) {
      throw BadUsage(error.what());
    }
    outputs = stage_outputs(options);
  } catch (const BadUsage& error) {
    complain(error.what());
    return status_bad_usage;
  }

  ScriptedProgram program(std::move(batches), limits);
  program.run();
  if (program.stopped()) complain(*program.stopped() + "; the screen is written as it stood");
  // Every output is written, then all of them are put in place together, so
  // that a failure leaves every target as it was.
  std::vector<StagedFile*> files;
  for (Output& output : outputs) {
    try {
      output.write(program.machine().screen.pixels, output.file->stream());
    } catch (const std::runtime_error& error) {
      complain(output.file->target().string() + ": " + error.what());
      return status_failed;
    }
    files.push_back(output.file.get());
  }
  try {
    commit_staged_files(files);
  } catch (const std::runtime_error& error) {
    complain(error.what());
    return status_failed;
  }
  if (!write_to_terminal(program.terminal(), tool_name, "the failure report")) return status_failed;
  return program.stopped() ? status_stopped : status_done;
}

}  // namespace
}  // namespace mandel16

int main(int argc, char** argv) { return mandel16::replay(argc, argv); }
