#include "tools/replay/staged_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace mandel16 {
namespace {

std::runtime_error file_error(const std::filesystem::path& path, const std::string& what,
                              int error) {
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
std::string staged_name_pattern(const std::string& replaced_name,
                                const std::filesystem::path& directory) {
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

// The signals from outside whose default action ends the process; the
// real-time signals come on top. They are held back while a staged file is
// made and registered, and while the outputs take their names.
constexpr int outside_signals[] = {
    SIGHUP,    SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};
// The faults of the process itself, which end it too: their staged files are
// removed, but they are never held back (a fault while held ends the process
// at once).
constexpr int fault_signals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS};

template <class Visit>
void for_each_outside_signal(Visit visit) {
  for (const int signal_number : outside_signals) visit(signal_number);
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number)
    visit(signal_number);
}

extern "C" void remove_registered_files(int signal_number) {
  for (const std::atomic<const char*>& name : registered_names) {
    if (const char* path = name.load()) unlink(path);
  }
  // Ends the process as the signal does by default, with its status.
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

// Holds the signals from outside back on this thread while it lives, so that
// a file is never created without its name in the table, and the outputs take
// their names all or none. The tool stages and commits its outputs while this
// is its only thread: before the program starts its workers and after it has
// joined them.
class RemovalSignalsHeld {
 public:
  RemovalSignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for_each_outside_signal([&](int signal_number) { sigaddset(&held, signal_number); });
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

// The file a symbolic link names in the end, through a chain of links; it
// need not exist. Throws std::runtime_error naming `link` when a link cannot be
// read or the chain is too long.
std::filesystem::path named_by_link(const std::filesystem::path& link) {
  constexpr int most_links = 40;  // as the system follows them
  std::filesystem::path path = link;
  std::error_code error;
  for (int followed = 0; std::filesystem::is_symlink(path, error); ++followed) {
    if (followed == most_links) throw file_error(link, "follow", ELOOP);
    const std::filesystem::path destination = std::filesystem::read_symlink(path, error);
    if (error) throw file_error(link, "follow", error.value());
    path = destination.is_absolute() ? destination : path.parent_path() / destination;
  }
  return path;
}

// Makes the names just given in `directory` last through a stop of the
// machine, where the system can; nothing is lost where it cannot.
void sync_directory(const std::filesystem::path& directory) {
  const int descriptor =
      open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return;
  fsync(descriptor);
  close(descriptor);
}

// Has every signal that would end the process, unless it is ignored or
// handled already (as the sanitizers handle faults), remove the staged files
// that exist at that moment, then end the process as the signal would have.
// Until a file is staged there is nothing to remove, and the signals' own
// ends are the same: a run that stages none spends no calls on them.
void remove_staged_files_on_signals() {
  struct sigaction action {};
  action.sa_handler = &remove_registered_files;
  sigemptyset(&action.sa_mask);
  // A signal ignored from the start (nohup, a background job) stays ignored,
  // and one with a handler of its own keeps it.
  const auto take = [&](int signal_number) {
    struct sigaction previous {};
    if (sigaction(signal_number, nullptr, &previous) == 0 && previous.sa_handler == SIG_DFL &&
        !(previous.sa_flags & SA_SIGINFO))
      sigaction(signal_number, &action, nullptr);
  };
  for_each_outside_signal(take);
  for (const int signal_number : fault_signals) take(signal_number);
}

void remove_staged_files_on_signals_once() {
  [[maybe_unused]] static const bool taken = (remove_staged_files_on_signals(), true);
}

}  // namespace

StagedFile::StagedFile(std::filesystem::path target, SpecialTarget special)
    : target_(std::move(target)) {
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
    throw std::runtime_error(
        target_.string() + " is " + kind_of_file(status.st_mode) +
        ", not a regular file, and is left alone (--write-through writes through it)");
  }
  struct stat followed {};
  if (stat(target_.c_str(), &followed) != 0) {
    // A link to a file yet to be made: the file is made where the link points.
    if (errno == ENOENT && S_ISLNK(status.st_mode)) {
      stage_beside(named_by_link(target_));
      return;
    }
    throw file_error(target_, "follow", errno);
  }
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
  std::string name =
      (directory / staged_name_pattern(replaced.filename().string(), directory)).string();
  remove_staged_files_on_signals_once();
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
  if (stream_) std::fclose(stream_);
  if (!staged_.empty()) unlink(staged_.c_str());
  unregister_name(registration_);
}

void StagedFile::begin_writing_back() {
  if (std::fflush(stream_) != 0) throw file_error(target_, "write", errno);
#ifdef SYNC_FILE_RANGE_WRITE
  // Only a start: finish() still syncs the file. Where it cannot start, the
  // sync does all the writing.
  if (!staged_.empty()) sync_file_range(fileno(stream_), 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
}

void StagedFile::finish() {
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
        refusal = replaced_.string() + " has become " + kind_of_file(replaced.st_mode) +
                  " and is left alone";
      } else if (fchmod(descriptor, replaced.st_mode & 07777) != 0) {
        error = errno;
      }
    }
    if (error == 0 && refusal.empty() && fsync(descriptor) != 0) error = errno;
  }
  if (std::fclose(stream) != 0 && error == 0) error = errno;
  if (!refusal.empty()) throw std::runtime_error(refusal);
  if (error != 0) throw file_error(target_, "write", error);
}

void StagedFile::take_place() {
  if (staged_.empty()) return;
  // Swapped where the system can, so that the replaced file can be put back.
  bool replaces_nothing = false;
#ifdef RENAME_EXCHANGE
  if (renameat2(AT_FDCWD, staged_.c_str(), AT_FDCWD, replaced_.c_str(), RENAME_EXCHANGE) == 0) {
    placement_ = Placement::exchanged;
    return;
  }
  // Anything but no file to swap with, or a file system that cannot swap, is
  // a refusal (an immutable target, a mount point).
  if (errno != ENOENT && errno != EINVAL && errno != ENOSYS)
    throw file_error(target_, "replace", errno);
  replaces_nothing = errno == ENOENT;
#else
  struct stat replaced {};
  replaces_nothing = lstat(replaced_.c_str(), &replaced) != 0 && errno == ENOENT;
#endif
  if (std::rename(staged_.c_str(), replaced_.c_str()) != 0)
    throw file_error(target_, "replace", errno);
  placement_ = replaces_nothing ? Placement::created : Placement::final;
  staged_.clear();
}

void StagedFile::give_place_back() {
  switch (placement_) {
    case Placement::exchanged:
#ifdef RENAME_EXCHANGE
      // The staged name holds the new file again, which goes with it.
      if (renameat2(AT_FDCWD, staged_.c_str(), AT_FDCWD, replaced_.c_str(), RENAME_EXCHANGE) == 0)
        placement_ = Placement::none;
#endif
      break;
    case Placement::created:
      if (unlink(replaced_.c_str()) == 0) placement_ = Placement::none;
      break;
    case Placement::final:
    case Placement::none:
      break;
  }
}

void StagedFile::settle() {
  // After a swap the staged name holds the replaced file.
  if (placement_ == Placement::exchanged) unlink(staged_.c_str());
  staged_.clear();
  unregister_name(registration_);
}

void StagedFile::make_names_last(std::span<StagedFile* const> files) {
  std::vector<std::filesystem::path> synced;
  for (const StagedFile* file : files) {
    if (file->placement_ == Placement::none) continue;
    const std::filesystem::path directory = file->replaced_.parent_path();
    if (std::find(synced.begin(), synced.end(), directory) != synced.end()) continue;
    sync_directory(directory);
    synced.push_back(directory);
  }
}

void StagedFile::holding_ending_signals(const std::function<void()>& take_places) {
  const RemovalSignalsHeld held;
  take_places();
}

}  // namespace mandel16
