#include "tools/replay/staged_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

namespace mandel16 {
namespace {

std::runtime_error file_error(const std::filesystem::path& path, const std::string& what, int error) {
  return std::runtime_error("cannot " + what + " " + path.string() + ": " + std::strerror(error));
}

const char* kind_of_file(mode_t mode) {
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "a special file";
}

// The permissions that a file created the ordinary way would get.
mode_t ordinary_file_mode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// A hidden name beside the replaced file that says what it stands for:
// ".NAME.XXXXXX", NAME cut short where the whole would be too long for the
// directory (a name of 255 bytes is valid; with the additions it would not be).
std::string staged_name_pattern(const std::string& replaced_name, const std::filesystem::path& directory) {
  constexpr std::string_view suffix = ".XXXXXX";
  const long name_max = pathconf(directory.c_str(), _PC_NAME_MAX);
  const std::size_t longest = name_max > 0 ? static_cast<std::size_t>(name_max) : NAME_MAX;
  const std::size_t room = longest - 1 - suffix.size();
  return "." + replaced_name.substr(0, room) + std::string(suffix);
}

// The staged files that exist right now, for the signal handler to remove: a
// fixed table of names, since a handler may only read memory already in
// place. It is the one state a handler shares with the program, so it is global.
std::array<std::atomic<const char*>, 16> registered_names{};
static_assert(std::atomic<const char*>::is_always_lock_free);

constexpr std::array removal_signals = {SIGINT, SIGTERM, SIGHUP};

extern "C" void remove_registered_files(int signal_number) {
  for (const std::atomic<const char*>& name : registered_names) {
    if (const char* path = name.load()) unlink(path);
  }
  // Ends the process as the signal does by default, with its status.
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

// Holds the removal signals back on this thread while it lives, so that a
// file is never created without its name in the table.
class RemovalSignalsHeld {
 public:
  RemovalSignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (const int signal_number : removal_signals) sigaddset(&held, signal_number);
    pthread_sigmask(SIG_BLOCK, &held, &previous_);
  }
  RemovalSignalsHeld(const RemovalSignalsHeld&) = delete;
  RemovalSignalsHeld& operator=(const RemovalSignalsHeld&) = delete;
  ~RemovalSignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

 private:
  sigset_t previous_;
};

// The place taken in the table, or -1 when it is full: the file is then left
// behind by a signal, and only then.
int register_name(const char* path) {
  for (std::size_t place = 0; place < registered_names.size(); ++place) {
    const char* free = nullptr;
    if (registered_names[place].compare_exchange_strong(free, path)) return static_cast<int>(place);
  }
  return -1;
}

void unregister_name(int& place) {
  if (place >= 0) registered_names[static_cast<std::size_t>(place)].store(nullptr);
  place = -1;
}

}  // namespace

void remove_staged_files_on_signals() {
  struct sigaction action {};
  action.sa_handler = &remove_registered_files;
  sigemptyset(&action.sa_mask);
  for (const int signal_number : removal_signals) {
    // A signal ignored from the start (nohup, a background job) stays ignored.
    struct sigaction previous {};
    if (sigaction(signal_number, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
    sigaction(signal_number, &action, nullptr);
  }
}

StagedFile::StagedFile(std::filesystem::path target, SpecialTarget special) : target_(std::move(target)) {
  if (target_.empty()) throw std::runtime_error("an output file name cannot be empty");
  struct stat status {};
  if (lstat(target_.c_str(), &status) != 0) {
    if (errno != ENOENT) throw file_error(target_, "write", errno);
    stage_beside(target_);
    return;
  }
  if (S_ISREG(status.st_mode)) {
    stage_beside(target_);
    return;
  }
  if (S_ISDIR(status.st_mode)) throw file_error(target_, "write", EISDIR);
  if (special == SpecialTarget::refuse) {
    throw std::runtime_error(target_.string() + " is " + kind_of_file(status.st_mode) +
                             ", not a regular file, and is left alone (--write-through writes through it)");
  }
  struct stat followed {};
  if (stat(target_.c_str(), &followed) != 0) throw file_error(target_, "follow", errno);
  if (S_ISDIR(followed.st_mode)) throw file_error(target_, "write", EISDIR);
  if (S_ISREG(followed.st_mode)) {
    std::error_code error;
    const std::filesystem::path named = std::filesystem::canonical(target_, error);
    if (error) throw file_error(target_, "follow", error.value());
    stage_beside(named);
  } else {
    open_directly(target_);
  }
}

void StagedFile::stage_beside(const std::filesystem::path& replaced) {
  replaced_ = replaced;
  const std::filesystem::path directory = replaced.has_parent_path() ? replaced.parent_path() : ".";
  std::string name = (directory / staged_name_pattern(replaced.filename().string(), directory)).string();
  int descriptor;
  {
    const RemovalSignalsHeld held;
    descriptor = mkstemp(name.data());
    if (descriptor < 0) throw file_error(target_, "write", errno);
    staged_ = name;
    registration_ = register_name(staged_.c_str());
  }
  // mkstemp makes the file private to its owner; a new output is an ordinary file.
  fchmod(descriptor, ordinary_file_mode());
  stream_ = fdopen(descriptor, "wb");
  if (!stream_) {
    const int error = errno;
    close(descriptor);
    unlink(staged_.c_str());
    unregister_name(registration_);
    throw file_error(target_, "write", error);
  }
}

void StagedFile::open_directly(const std::filesystem::path& device) {
  const int descriptor = open(device.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0) throw file_error(target_, "write", errno);
  stream_ = fdopen(descriptor, "wb");
  if (!stream_) {
    const int error = errno;
    close(descriptor);
    throw file_error(target_, "write", error);
  }
}

StagedFile::~StagedFile() {
  if (!stream_) return;
  std::fclose(stream_);
  if (!staged_.empty()) {
    unlink(staged_.c_str());
    unregister_name(registration_);
  }
}

void StagedFile::commit() {
  std::FILE* stream = std::exchange(stream_, nullptr);
  int error = std::fflush(stream) == 0 ? 0 : errno;
  std::string refusal;
  if (!staged_.empty() && error == 0) {
    // The replacement keeps the replaced file's permissions, and it is on the
    // disk before it takes the name.
    const int descriptor = fileno(stream);
    struct stat replaced {};
    if (lstat(replaced_.c_str(), &replaced) == 0) {
      if (!S_ISREG(replaced.st_mode)) {
        refusal = replaced_.string() + " has become " + kind_of_file(replaced.st_mode) + " and is left alone";
      } else if (fchmod(descriptor, replaced.st_mode & 07777) != 0) {
        error = errno;
      }
    }
    if (error == 0 && refusal.empty() && fsync(descriptor) != 0) error = errno;
  }
  if (std::fclose(stream) != 0 && error == 0) error = errno;
  if (staged_.empty()) {
    if (error != 0) throw file_error(target_, "write", error);
    return;
  }
  const char* failed_step = "write";
  if (error == 0 && refusal.empty() && std::rename(staged_.c_str(), replaced_.c_str()) != 0) {
    error = errno;
    failed_step = "replace";
  }
  if (error != 0 || !refusal.empty()) {
    unlink(staged_.c_str());
    unregister_name(registration_);
    if (!refusal.empty()) throw std::runtime_error(refusal);
    throw file_error(target_, failed_step, error);
  }
  unregister_name(registration_);
}

}  // namespace mandel16
