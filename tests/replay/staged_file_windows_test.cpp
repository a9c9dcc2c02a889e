#include "tools/replay/staged_file.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace mandel16 {
namespace {

namespace fs = std::filesystem;

struct StagedFileTest : ::testing::Test {
  StagedFileTest() : directory(fs::temp_directory_path() / ("staged-file-" + std::to_string(GetCurrentProcessId()))) {
    fs::remove_all(directory);
    fs::create_directory(directory);
  }
  ~StagedFileTest() override { fs::remove_all(directory); }

  std::size_t entries() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(directory), {}));
  }

  fs::path directory;
};

std::string contents(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

void write_staged(const fs::path& target, SpecialTarget special, const std::string& text) {
  StagedFile file(target, special);
  std::fputs(text.c_str(), file.stream());
  file.commit();
}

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
  EXPECT_THROW(StagedFile(directory / "missing" / "screen.png", SpecialTarget::refuse), std::runtime_error);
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
