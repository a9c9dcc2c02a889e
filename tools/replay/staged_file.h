#pragma once

#include <cstdio>
#include <filesystem>

namespace mandel16 {

// What becomes of an output path that exists but is not a regular file: a
// symbolic link, a FIFO, a terminal or another device.
enum class SpecialTarget {
  refuse,         // it is refused: never replaced, never followed
  write_through,  // a link is followed to what it names; a FIFO or device is written into
};

// An output file that appears whole or not at all: it is written to a new file
// beside its target, which replaces the target only on commit, atomically (the
// target becomes a new file, with the permissions of the one it replaces).
// Opening it up front proves that the target's directory can be written before
// any work is done; a staged file never committed leaves nothing behind, also
// when the process is interrupted (remove_staged_files_on_signals). A FIFO or
// device written through is written into directly instead.
class StagedFile {
 public:
  // Throws std::runtime_error, naming the target, when the target is an empty
  // name or a directory, when it is no regular file and `special` refuses it,
  // or when the file beside it cannot be created.
  StagedFile(std::filesystem::path target, SpecialTarget special);
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;
  ~StagedFile();

  std::FILE* stream() const { return stream_; }
  // The path as given.
  const std::filesystem::path& target() const { return target_; }

  // Closes the staged file and puts it in the target's place; throws
  // std::runtime_error, with the system's reason, when either fails.
  void commit();

 private:
  void stage_beside(const std::filesystem::path& replaced);
  void open_directly(const std::filesystem::path& device);

  std::filesystem::path target_;
  std::filesystem::path replaced_;  // what the staged file replaces: the target, or what its link names
  std::filesystem::path staged_;    // empty when the target is written into directly
  int registration_ = -1;           // the staged file's place among those removed on a signal
  std::FILE* stream_ = nullptr;
};

// From now on SIGINT, SIGTERM and SIGHUP, unless they are ignored, remove the
// staged files that exist at that moment, then end the process as the signal
// would have.
void remove_staged_files_on_signals();

}  // namespace mandel16
