#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>
#include <span>

namespace mandel16 {

// What becomes of an output path that exists but is not a regular file: a
// symbolic link, a FIFO, a terminal or another device.
enum class SpecialTarget {
  refuse,         // it is refused: never replaced, never followed
  write_through,  // a link is followed to what it names, which may not exist yet;
                  // a FIFO or device is written into
};

// An output file that appears whole or not at all: it is written to a new file
// beside its target, which replaces the target only on commit (the target
// becomes a new file, with the permissions of the one it replaces). Opening it
// up front proves that the target's directory can be written before any work
// is done; a staged file never committed leaves nothing behind, also when a
// signal that would end the process ends it (unless the signal is ignored or
// handled already, as the sanitizers handle faults: the process then ends as
// the signal ends it, after the staged files are removed). A FIFO or device
// written through is written into directly instead.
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

  // Commits this file alone, as commit_staged_files does.
  void commit();

 private:
  friend void commit_staged_files(std::span<StagedFile* const> files);

  // How a finished file took its target's place, and so how it is put back.
  enum class Placement {
    none,       // not (yet) in place
    exchanged,  // swapped with the replaced file, which is kept until settled
    created,    // there was no file to replace
    final,      // replaced where the system cannot swap: it cannot be put back
  };

  void stage_beside(const std::filesystem::path& replaced);
  void open_directly(const std::filesystem::path& device);
  // Flushes the stream and, for a staged file, has the system start writing
  // it to the disk without waiting, where it can: the files committed
  // together then reach the disk in one go, not one after the other. Throws
  // std::runtime_error with the reason.
  void begin_writing_back();
  // Flushes the stream and, for a staged file, gives it its permissions and
  // syncs it to the disk; the stream is closed where the system keeps the
  // file once closed, else when it takes its place. Throws
  // std::runtime_error with the reason.
  void finish();
  // Gives the finished file its target's name. Throws std::runtime_error with
  // the system's reason when it refuses; the target is as it was then.
  void take_place();
  // Puts back what take_place replaced, where it can.
  void give_place_back();
  // Once every file is in place: removes what the file replaced.
  void settle();
  // Once every file is settled: makes their new names, and the removals,
  // last through a stop of the machine, where the system can; a directory
  // that holds several of them is synced once.
  static void make_names_last(std::span<StagedFile* const> files);
  // Runs `take_places` with the signals that would end the process held back.
  static void holding_ending_signals(const std::function<void()>& take_places);

  std::filesystem::path target_;
  std::filesystem::path
      replaced_;  // what the staged file replaces: the target, or what its link names
  std::filesystem::path staged_;  // empty when the target is written into directly
  int registration_ = -1;         // the staged file's place among those removed on a signal
  std::FILE* stream_ = nullptr;
  Placement placement_ = Placement::none;
};

// Puts the staged files in their targets' places, all or none. Every one is
// first flushed, given its permissions and synced to the disk; only when all
// of them are do they take their targets' names, one after the other, with
// the signals that would end the process held back meanwhile (Windows has
// none to hold back). Throws std::runtime_error, with the system's reason,
// when a file cannot be finished (no target has changed then) or cannot take
// its place (those that had are put back as they were, where the system can
// swap two files or keep the replaced one); no staged file is left either
// way. A machine that stops while the names are taken can still leave some
// targets replaced and others not. Files written into directly (a FIFO, a
// device) got their contents as they were written.
void commit_staged_files(std::span<StagedFile* const> files);

}  // namespace mandel16
