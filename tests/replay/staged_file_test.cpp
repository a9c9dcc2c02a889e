#include "tools/replay/staged_file.h"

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
  StagedFileTest() {
    std::string name = (fs::temp_directory_path() / "staged-file-XXXXXX").string();
    directory = mkdtemp(name.data());
  }
  ~StagedFileTest() override { fs::remove_all(directory); }

  std::size_t entries() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(directory), {}));
  }

  fs::path directory;
};

TEST_F(StagedFileTest, AppearsWholeOnCommit) {
  const fs::path target = directory / "screen.txt";
  {
    std::ofstream(target) << "old";
    StagedFile file(target, SpecialTarget::refuse);
    std::fputs("new", file.stream());
    std::ifstream before(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(before), {}), "old");
    file.commit();
  }
  std::ifstream after(target);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(after), {}), "new");
  EXPECT_EQ(entries(), 1u);
}

TEST_F(StagedFileTest, LeavesNothingWithoutCommit) {
  {
    StagedFile file(directory / "screen.png", SpecialTarget::refuse);
    std::fputs("half", file.stream());
    EXPECT_EQ(entries(), 1u);
  }
  EXPECT_EQ(entries(), 0u);
}

TEST_F(StagedFileTest, RefusesTargetsThatCannotBeWritten) {
  EXPECT_THROW(StagedFile(directory / "missing" / "screen.png", SpecialTarget::refuse), std::runtime_error);
  EXPECT_THROW(StagedFile(directory, SpecialTarget::write_through), std::runtime_error);
  EXPECT_EQ(entries(), 0u);
}

}  // namespace
}  // namespace mandel16
