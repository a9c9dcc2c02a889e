#include "tools/replay/staged_file.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace mandel16 {
namespace {

std::runtime_error file_error(const std::filesystem::path& path, const std::string& what,
                              int error) {
  return std::runtime_error("cannot " + what + " " + path.string() + ": " + std::strerror(error));
}

// The permissions that a file created the ordinary way would get.
mode_t ordinary_file_mode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

StagedFile::StagedFile(std::filesystem::path target) : target_(std::move(target)) {
  std::error_code ignored;
  if (std::filesystem::is_directory(target_, ignored)) throw file_error(target_, "write", EISDIR);
  const std::filesystem::path directory = target_.has_parent_path() ? target_.parent_path() : ".";
  std::string name = (directory / ("." + target_.filename().string() + ".XXXXXX")).string();
  const int descriptor = mkstemp(name.data());
  if (descriptor < 0) throw file_error(target_, "write", errno);
  staged_ = name;
  // mkstemp makes the file private to its owner; the output is an ordinary file.
  fchmod(descriptor, ordinary_file_mode());
  stream_ = fdopen(descriptor, "wb");
  if (!stream_) {
    const int error = errno;
    close(descriptor);
    std::filesystem::remove(staged_, ignored);
    throw file_error(target_, "write", error);
  }
}

StagedFile::~StagedFile() {
  if (!stream_) return;
  std::fclose(stream_);
  std::error_code ignored;
  std::filesystem::remove(staged_, ignored);
}

void StagedFile::commit() {
  std::FILE* stream = stream_;
  stream_ = nullptr;
  const bool flushed = std::fflush(stream) == 0;
  int error = errno;
  const bool closed = std::fclose(stream) == 0;
  if (flushed) error = errno;
  std::error_code ignored;
  if (!flushed || !closed) {
    std::filesystem::remove(staged_, ignored);
    throw file_error(target_, "write", error);
  }
  if (std::rename(staged_.c_str(), target_.c_str()) != 0) {
    error = errno;
    std::filesystem::remove(staged_, ignored);
    throw file_error(target_, "replace", error);
  }
}

}  // namespace mandel16
