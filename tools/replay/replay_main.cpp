// mandel16-replay: runs the plotter without a window, typing a key script, and
// writes what the screen shows when the script runs out or the program ends.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tools/replay/key_script.h"
#include "tools/replay/picture_files.h"
#include "tools/replay/screen_reading.h"
#include "tools/replay/scripted_program.h"
#include "tools/replay/staged_file.h"

namespace mandel16 {
namespace {

constexpr int status_done = 0;
constexpr int status_failed = 1;
constexpr int status_bad_usage = 2;

constexpr std::string_view usage =
    "usage: mandel16-replay [--keys TEXT | --keys-file FILE] [--png OUT.png] [--text OUT.txt]\n"
    "                       [--indices OUT.pgm]\n"
    "Runs the plotter without a window on the keys given, and writes the screen as it\n"
    "stands when the keys run out or the program ends: --png a palette PNG, --text the\n"
    "text grid as UTF-8, --indices the palette indices as a binary PGM. Prints what the\n"
    "plotter prints on its terminal (a failure report, if any).\n"
    "Keys: each character types itself, a line end is Enter, {{ is {, and {Enter} {Esc}\n"
    "{Backspace} {Tab} {Left} {Right} {Up} {Down} {Home} {End} {PgUp} {PgDn} {Ins} {Del}\n"
    "{F1}..{F24} {KP5} {Ctrl+A}..{Ctrl+Z} {Ctrl+Break} name keys; keys after {Wait} are held\n"
    "back until the program waits for a key with none left.\n";

// A mistake in how the tool was called: reported, and nothing is written.
struct BadUsage : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Options {
  std::optional<std::string> keys;
  std::optional<std::string> keys_file;
  std::optional<std::string> png;
  std::optional<std::string> text;
  std::optional<std::string> indices;
  bool help = false;
};

Options parse_options(int argc, char** argv) {
  Options options;
  const std::pair<std::string_view, std::optional<std::string>*> valued[] = {
      {"--keys", &options.keys},
      {"--keys-file", &options.keys_file},
      {"--png", &options.png},
      {"--text", &options.text},
      {"--indices", &options.indices}};
  for (int next = 1; next < argc; ++next) {
    const std::string_view argument = argv[next];
    if (argument == "--help" || argument == "-h") {
      options.help = true;
      continue;
    }
    std::optional<std::string>* value = nullptr;
    for (const auto& [name, field] : valued)
      if (argument == name) value = field;
    if (!value) throw BadUsage("unknown argument " + std::string(argument) + " (see --help)");
    if (*value) throw BadUsage(std::string(argument) + " is given twice");
    if (next + 1 >= argc) throw BadUsage(std::string(argument) + " needs a value");
    *value = argv[++next];
  }
  if (options.keys && options.keys_file)
    throw BadUsage("--keys and --keys-file exclude each other");
  return options;
}

std::string read_keys_file(const std::string& path) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                       &std::fclose);
  if (!file) throw BadUsage("cannot read " + path + ": " + std::strerror(errno));
  std::string contents;
  char buffer[4096];
  std::size_t count;
  while ((count = std::fread(buffer, 1, sizeof buffer, file.get())) > 0)
    contents.append(buffer, count);
  if (std::ferror(file.get())) throw BadUsage("cannot read " + path + ": " + std::strerror(errno));
  return contents;
}

// An output named on the command line, staged from the start so that an
// unwritable path is found before the program runs.
struct Output {
  std::unique_ptr<StagedFile> file;
  void (*write)(const Framebuffer&, std::FILE*);
};

void write_screen_text(const Framebuffer& pixels, std::FILE* file) {
  const std::string text = screen_text(pixels);
  if (std::fwrite(text.data(), 1, text.size(), file) != text.size()) {
    throw std::runtime_error("the text could not be written");
  }
}

std::vector<Output> stage_outputs(const Options& options) {
  std::vector<Output> outputs;
  const auto stage = [&](const std::optional<std::string>& path,
                         void (*write)(const Framebuffer&, std::FILE*)) {
    if (!path) return;
    try {
      outputs.push_back({std::make_unique<StagedFile>(*path), write});
    } catch (const std::runtime_error& error) {
      throw BadUsage(error.what());
    }
  };
  stage(options.png, &write_palette_png);
  stage(options.text, &write_screen_text);
  stage(options.indices, &write_index_pgm);
  return outputs;
}

int replay(int argc, char** argv) {
  std::vector<Output> outputs;
  KeyBatches batches;
  try {
    const Options options = parse_options(argc, argv);
    if (options.help) {
      std::cout << usage;
      return status_done;
    }
    std::string script;
    if (options.keys) script = *options.keys;
    if (options.keys_file) script = read_keys_file(*options.keys_file);
    try {
      batches = parse_key_script(script);
    } catch (const KeyScriptError& error) {
      throw BadUsage(error.what());
    }
    outputs = stage_outputs(options);
  } catch (const BadUsage& error) {
    std::cerr << "mandel16-replay: " << error.what() << '\n';
    return status_bad_usage;
  }

  ScriptedProgram program(std::move(batches));
  program.run();
  // Every output is written before any is put in place, so that a failure
  // leaves none of them behind.
  for (Output& output : outputs) {
    try {
      output.write(program.machine().screen.pixels, output.file->stream());
    } catch (const std::runtime_error& error) {
      std::cerr << "mandel16-replay: " << output.file->target().string() << ": " << error.what()
                << '\n';
      return status_failed;
    }
  }
  try {
    for (Output& output : outputs) output.file->commit();
  } catch (const std::runtime_error& error) {
    std::cerr << "mandel16-replay: " << error.what() << '\n';
    return status_failed;
  }
  std::cout << program.terminal() << std::flush;
  return status_done;
}

}  // namespace
}  // namespace mandel16

int main(int argc, char** argv) { return mandel16::replay(argc, argv); }
