// The staged file on Windows: names in UTF-16 throughout; a staged file is
// marked for deletion from its creation until it takes its place, so that the
// system removes it however the process ends. It takes its target's place
// with ReplaceFileW, which keeps the replaced file's attributes and access
// rights and keeps the replaced file under a backup name until every output
// is in place, so that it can be put back; where there is no file yet, with
// MoveFileExW. Links (reparse points) and devices are refused, as elsewhere,
// unless written through.

#include "tools/replay/staged_file.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <random>
#include <stdexcept>
#include <string>
#include <utility>

namespace mandel16 {
namespace {

// The system's reason for an error, in its own words, without the line end.
std::string reason_of(DWORD error) {
  char* text = nullptr;
  const DWORD length =
      FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                         FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string reason = length > 0 ? std::string(text, length) : "error " + std::to_string(error);
  LocalFree(text);
  while (!reason.empty() &&
         (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.'))
    reason.pop_back();
  return reason;
}

std::runtime_error file_error(const std::filesystem::path& path, const std::string& what,
                              DWORD error) {
  return std::runtime_error("cannot " + what + " " + path.string() + ": " + reason_of(error));
}

// What a path names, looked at without following a link.
enum class Kind { missing, regular, directory, link, device, pipe };

struct Looked {
  Kind kind;
  DWORD error = ERROR_SUCCESS;  // why it could not be looked at, for `missing`
};

Looked look_at(const std::filesystem::path& path) {
  const HANDLE handle =
      CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                  FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return {Kind::missing, GetLastError()};
  Kind kind = Kind::regular;
  const DWORD type = GetFileType(handle);
  BY_HANDLE_FILE_INFORMATION information{};
  if (type == FILE_TYPE_CHAR) {
    kind = Kind::device;
  } else if (type == FILE_TYPE_PIPE) {
    kind = Kind::pipe;
  } else if (GetFileInformationByHandle(handle, &information)) {
    if (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
      kind = Kind::link;
    } else if (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      kind = Kind::directory;
    }
  }
  CloseHandle(handle);
  return {kind};
}

const char* kind_of_file(Kind kind) {
  switch (kind) {
    case Kind::link:
      return "a link (reparse point)";
    case Kind::device:
      return "a device";
    case Kind::pipe:
      return "a pipe";
    case Kind::directory:
      return "a directory";
    default:
      return "a special file";
  }
}

// A new file's name beside the replaced file that says what it stands for:
// ".NAME.XXXXXX", as elsewhere.
std::wstring staged_name(const std::filesystem::path& replaced) {
  static constexpr wchar_t letters[] =
      L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  thread_local std::minstd_rand random(std::random_device{}() ^ GetCurrentProcessId());
  std::wstring name = L"." + replaced.filename().wstring() + L".";
  for (int place = 0; place < 6; ++place) name += letters[random() % (std::size(letters) - 1)];
  return name;
}

// Where the file a staged file replaces is kept until every output is in
// place: beside it, under the staged name with a mark.
std::wstring backup_name(const std::filesystem::path& staged) { return staged.wstring() + L"~"; }

// Marks the open file for deletion when its last handle closes, or clears the mark.
bool set_deleted_on_close(HANDLE handle, bool deleted) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = deleted;
  return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                    sizeof disposition) != 0;
}

HANDLE handle_of(std::FILE* stream) {
  return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
}

// A C stream over a handle just opened for writing; closes the handle when it cannot.
std::FILE* stream_over(HANDLE handle) {
  const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
  if (descriptor < 0) {
    CloseHandle(handle);
    return nullptr;
  }
  std::FILE* stream = _fdopen(descriptor, "wb");
  if (!stream) _close(descriptor);
  return stream;
}

}  // namespace

StagedFile::StagedFile(std::filesystem::path target, SpecialTarget special)
    : target_(std::move(target)) {
  if (target_.empty()) throw std::runtime_error("an output file name cannot be empty");
  const Looked looked = look_at(target_);
  switch (looked.kind) {
    case Kind::missing:
      if (looked.error != ERROR_FILE_NOT_FOUND) throw file_error(target_, "write", looked.error);
      [[fallthrough]];
    case Kind::regular:
      stage_beside(target_);
      return;
    case Kind::directory:
      throw file_error(target_, "write", ERROR_DIRECTORY);
    default:
      break;
  }
  if (special == SpecialTarget::refuse) {
    throw std::runtime_error(
        target_.string() + " is " + kind_of_file(looked.kind) +
        ", not a regular file, and is left alone (--write-through writes through it)");
  }
  if (looked.kind != Kind::link) {
    open_directly(target_);
    return;
  }
  std::error_code error;
  const std::filesystem::path named = std::filesystem::canonical(target_, error);
  if (error) throw std::runtime_error("cannot follow " + target_.string() + ": " + error.message());
  const Looked followed = look_at(named);
  if (followed.kind == Kind::directory) throw file_error(target_, "write", ERROR_DIRECTORY);
  if (followed.kind == Kind::regular) {
    stage_beside(named);
  } else {
    open_directly(named);
  }
}

void StagedFile::stage_beside(const std::filesystem::path& replaced) {
  // Whole paths, with their drive: Wine's ReplaceFileW takes no other.
  std::error_code error_code;
  replaced_ = std::filesystem::absolute(replaced, error_code);
  if (error_code) replaced_ = replaced;
  const std::filesystem::path directory = replaced_.parent_path();
  HANDLE handle = INVALID_HANDLE_VALUE;
  DWORD error = ERROR_FILE_EXISTS;
  for (int attempt = 0; attempt < 100 && error == ERROR_FILE_EXISTS; ++attempt) {
    staged_ = directory / staged_name(replaced_);
    handle = CreateFileW(staged_.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
    error = handle == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
  }
  if (handle == INVALID_HANDLE_VALUE) {
    staged_.clear();
    throw file_error(target_, "write", error);
  }
  if (!set_deleted_on_close(handle, true)) {
    error = GetLastError();
    CloseHandle(handle);
    DeleteFileW(staged_.c_str());
    staged_.clear();
    throw file_error(target_, "write", error);
  }
  stream_ = stream_over(handle);
  if (!stream_) {
    staged_.clear();
    throw std::runtime_error("cannot write " + target_.string() + ": no stream for the file");
  }
}

void StagedFile::open_directly(const std::filesystem::path& device) {
  const HANDLE handle =
      CreateFileW(device.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) throw file_error(target_, "write", GetLastError());
  stream_ = stream_over(handle);
  if (!stream_)
    throw std::runtime_error("cannot write " + target_.string() + ": no stream for the file");
}

// Closing a staged file still marked deletes it; one unmarked on its way to
// its place, which it did not take, is removed by name.
StagedFile::~StagedFile() {
  if (stream_) {
    std::fclose(stream_);
  } else if (!staged_.empty()) {
    DeleteFileW(staged_.c_str());
  }
}

// Windows starts no writing ahead here:
// finish() writes each file to the disk.
void StagedFile::begin_writing_back() {}

void StagedFile::finish() {
  if (staged_.empty()) {
    std::FILE* stream = std::exchange(stream_, nullptr);
    const bool flushed = std::fflush(stream) == 0;
    if (std::fclose(stream) != 0 || !flushed) throw file_error(target_, "write", ERROR_WRITE_FAULT);
    return;
  }
  // The staged file stays open, and so marked, until it takes its place; it
  // is on the disk before then.
  if (std::fflush(stream_) != 0) throw file_error(target_, "write", ERROR_WRITE_FAULT);
  const Kind replaced = look_at(replaced_).kind;
  if (replaced != Kind::missing && replaced != Kind::regular)
    throw std::runtime_error(replaced_.string() + " has become " + kind_of_file(replaced) +
                             " and is left alone");
  if (!FlushFileBuffers(handle_of(stream_))) throw file_error(target_, "write", GetLastError());
}

void StagedFile::take_place() {
  if (staged_.empty()) return;
  // The point of no return for this file: from here on it is kept when closed.
  DWORD error = set_deleted_on_close(handle_of(stream_), false) ? ERROR_SUCCESS : GetLastError();
  if (std::fclose(std::exchange(stream_, nullptr)) != 0 && error == ERROR_SUCCESS)
    error = ERROR_WRITE_FAULT;
  if (error != ERROR_SUCCESS) throw file_error(target_, "replace", error);
  const DWORD attributes = GetFileAttributesW(replaced_.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    if (!MoveFileExW(staged_.c_str(), replaced_.c_str(), MOVEFILE_WRITE_THROUGH))
      throw file_error(target_, "replace", GetLastError());
    placement_ = Placement::created;
    staged_.clear();
    return;
  }
  // A read-only file is replaced as elsewhere: its attributes, read-only
  // among them, go to the file that takes its place.
  if (attributes & FILE_ATTRIBUTE_READONLY)
    SetFileAttributesW(replaced_.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  const std::wstring backup = backup_name(staged_);
  const bool replaced = ReplaceFileW(replaced_.c_str(), staged_.c_str(), backup.c_str(),
                                     REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr);
  error = replaced ? ERROR_SUCCESS : GetLastError();
  // The replaced file may have taken the backup name, the new one not its
  // place: the replaced file gets its own name back.
  if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2)
    MoveFileExW(backup.c_str(), replaced_.c_str(), MOVEFILE_WRITE_THROUGH);
  SetFileAttributesW(replaced_.c_str(), attributes);
  if (!replaced) throw file_error(target_, "replace", error);
  placement_ = Placement::exchanged;
}

void StagedFile::give_place_back() {
  switch (placement_) {
    case Placement::exchanged: {
      // The replaced file, under the backup name, takes its name back from
      // the new one, which goes.
      const DWORD attributes = GetFileAttributesW(replaced_.c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        SetFileAttributesW(replaced_.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
      if (MoveFileExW(backup_name(staged_).c_str(), replaced_.c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        placement_ = Placement::none;
      if (attributes != INVALID_FILE_ATTRIBUTES) SetFileAttributesW(replaced_.c_str(), attributes);
      break;
    }
    case Placement::created:
      if (DeleteFileW(replaced_.c_str())) placement_ = Placement::none;
      break;
    case Placement::final:
    case Placement::none:
      break;
  }
}

void StagedFile::settle() {
  if (placement_ == Placement::exchanged) DeleteFileW(backup_name(staged_).c_str());
  staged_.clear();
}

// Windows syncs no directory: a name lasts as the system's move or
// replacement left it.
void StagedFile::make_names_last(std::span<StagedFile* const>) {}

// Windows sends no signals from outside that could be held back: a console's
// Ctrl+C or closing ends the process through its control handler, and a
// process ended from outside gets no say. Either can still leave some targets
// replaced and others not if it comes while the names are taken, as a stop of
// the machine can; the staged files still marked go with the process.
void StagedFile::holding_ending_signals(const std::function<void()>& take_places) { take_places(); }

}  // namespace mandel16
