#include "tests/replay/staged_file_testing.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace mandel16 {
namespace {

namespace fs = std::filesystem;

TEST_F(StagedFileTest, AppearsWholeOnCommit) {
  const fs::path target = directory / "screen.txt";
  std::ofstream(target) << "old";
  {
    StagedFile file(target, SpecialTarget::refuse);
    std::fputs("new", file.stream());
    EXPECT_EQ(contents(target), "old");
    file.commit();
  }
  EXPECT_EQ(contents(target), "new");
  EXPECT_EQ(entries(), 1u);
}

TEST_F(StagedFileTest, LeavesNothingWithoutCommit) {
  {
    StagedFile file(directory / "screen.png", SpecialTarget::refuse);
    std::fputs("half", file.stream());
  }
  EXPECT_EQ(entries(), 0u);
}

TEST_F(StagedFileTest, RefusesTargetsThatCannotBeWritten) {
  EXPECT_THROW(StagedFile(directory / "missing" / "screen.png", SpecialTarget::refuse),
               std::runtime_error);
  EXPECT_THROW(StagedFile(directory, SpecialTarget::write_through), std::runtime_error);
  EXPECT_THROW(StagedFile("", SpecialTarget::refuse), std::runtime_error);
  EXPECT_EQ(entries(), 0u);
}

// A read-only or hidden file is replaced, and keeps those attributes.
TEST_F(StagedFileTest, ReplacementKeepsTheReplacedFilesAttributes) {
  const fs::path target = directory / "screen.txt";
  for (const DWORD kept : {DWORD{FILE_ATTRIBUTE_READONLY}, DWORD{FILE_ATTRIBUTE_HIDDEN}}) {
    std::ofstream(target) << "old";
    ASSERT_TRUE(SetFileAttributesW(target.c_str(), kept));
    write_staged(target, SpecialTarget::refuse, "new");
    EXPECT_EQ(contents(target), "new");
    EXPECT_TRUE(GetFileAttributesW(target.c_str()) & kept) << kept;
    EXPECT_EQ(entries(), 1u);
    SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
    fs::remove(target);
  }
}

// Stages "new" for each target, does `meanwhile`, then commits them together.
void commit_new(
    std::initializer_list<fs::path> targets, const std::function<void()>& meanwhile = [] {}) {
  std::vector<std::unique_ptr<StagedFile>> staged;
  std::vector<StagedFile*> files;
  for (const fs::path& target : targets) {
    staged.push_back(std::make_unique<StagedFile>(target, SpecialTarget::refuse));
    std::fputs("new", staged.back()->stream());
    files.push_back(staged.back().get());
  }
  meanwhile();
  commit_staged_files(files);
}

// Outputs that cannot all take their places leave every target as it was:
// the ones before the refused one put back, a read-only one still read-only,
// a new one gone, and no staged or kept file beside them. The last output is
// refused when it takes its place (held open without sharing its deletion)
// or before any does (it has become a directory).
TEST_F(StagedFileTest, CommittedTogetherAllOrNone) {
  const fs::path replaced = directory / "a.png";
  const fs::path created = directory / "b.pgm";
  const fs::path refused = directory / "c.txt";
  struct Refusal {
    const char* name;
    std::function<std::function<void()>()> refuse;  // returns how to undo it
  };
  const Refusal refusals[] = {
      {"held open",
       [&] {
         const HANDLE holder =
             CreateFileW(refused.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
         EXPECT_NE(holder, INVALID_HANDLE_VALUE);
         return std::function<void()>([holder] { CloseHandle(holder); });
       }},
      {"become a directory",
       [&] {
         fs::remove(refused);
         fs::create_directory(refused);
         return std::function<void()>([&] {
           fs::remove(refused);
           std::ofstream(refused) << "old c";
         });
       }},
  };
  for (const Refusal& refusal : refusals) {
    std::ofstream(replaced) << "old a";
    ASSERT_TRUE(SetFileAttributesW(replaced.c_str(), FILE_ATTRIBUTE_READONLY));
    std::ofstream(refused) << "old c";
    std::function<void()> undo;
    try {
      commit_new({replaced, created, refused}, [&] { undo = refusal.refuse(); });
      ADD_FAILURE() << refusal.name << ": replaced";
    } catch (const std::runtime_error& error) {
      EXPECT_NE(std::string(error.what()).find(refused.string()), std::string::npos)
          << error.what();
    }
    undo();
    EXPECT_EQ(contents(replaced), "old a") << refusal.name;
    EXPECT_TRUE(GetFileAttributesW(replaced.c_str()) & FILE_ATTRIBUTE_READONLY) << refusal.name;
    EXPECT_FALSE(fs::exists(created)) << refusal.name;
    EXPECT_EQ(contents(refused), "old c") << refusal.name;
    EXPECT_EQ(entries(), 2u) << refusal.name;
    SetFileAttributesW(replaced.c_str(), FILE_ATTRIBUTE_NORMAL);
  }

  // Nothing in the way, all of them take their places, and nothing is kept.
  commit_new({replaced, created, refused});
  for (const fs::path& target : {replaced, created, refused})
    EXPECT_EQ(contents(target), "new") << target;
  EXPECT_EQ(entries(), 3u);
}

// Names in UTF-16, with characters beyond any one code page.
TEST_F(StagedFileTest, NamesBeyondTheCodePage) {
  const fs::path target = directory / fs::path(L"bild-\u00fc-\u03a9-\u753b.txt");
  write_staged(target, SpecialTarget::refuse, "named");
  EXPECT_EQ(contents(target), "named");
  write_staged(target, SpecialTarget::refuse, "again");
  EXPECT_EQ(contents(target), "again");
  EXPECT_EQ(entries(), 1u);
}

// A name relative to the working directory, or without a drive, replaces too.
TEST_F(StagedFileTest, ReplacesByANameWithoutItsDrive) {
  const fs::path before = fs::current_path();
  fs::current_path(directory);
  write_staged("screen.txt", SpecialTarget::refuse, "first");
  write_staged("screen.txt", SpecialTarget::refuse, "second");
  const std::wstring without_drive = directory.wstring().substr(2) + L"\\screen.txt";
  write_staged(without_drive, SpecialTarget::refuse, "third");
  fs::current_path(before);
  EXPECT_EQ(contents(directory / "screen.txt"), "third");
  EXPECT_EQ(entries(), 1u);
}

// A device is no regular file: refused, or written into when asked.
TEST_F(StagedFileTest, DeviceIsRefusedOrWrittenInto) {
  EXPECT_THROW(StagedFile("NUL", SpecialTarget::refuse), std::runtime_error);
  write_staged("NUL", SpecialTarget::write_through, "lost");
  EXPECT_EQ(entries(), 0u);
}

}  // namespace
}  // namespace mandel16
