#pragma once

#include <cstdio>
#include <filesystem>

namespace mandel16 {

// An output file that appears whole or not at all: it is written to a new file
// beside its target, which replaces the target only on commit. Opening it up
// front proves that the target's directory can be written before any work is
// done; a staged file never committed leaves nothing behind.
class StagedFile {
 public:
  // Throws std::runtime_error, naming the target, when the file beside it
  // cannot be created or the target is a directory.
  explicit StagedFile(std::filesystem::path target);
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;
  ~StagedFile();

  std::FILE* stream() const { return stream_; }
  const std::filesystem::path& target() const { return target_; }

  // Closes the staged file and puts it in the target's place; throws
  // std::runtime_error when either fails.
  void commit();

 private:
  std::filesystem::path target_;
  std::filesystem::path staged_;
  std::FILE* stream_ = nullptr;
};

}  // namespace mandel16
