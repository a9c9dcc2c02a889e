/*
 * Checks, on Linux, how staged output reaches its target. Text goes to a StagedFile's stream, and
 * nothing shows under the target's name until commit() puts it there; destroying the object
 * without a commit takes the staged entry away. Each test works in the fixture's own directory and
 * counts its entries, so that a leftover staged file shows up as one entry too many. SpecialTarget
 * decides whether links, FIFOs and devices are refused or written through, and
 * commit_staged_files() replaces several targets together or none of them.
 */
#include "tests/replay/staged_file_testing.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace mandel16 {
namespace {

namespace fs = std::filesystem;

// Gives the message with which the constructor refuses `target`, or an empty string when it
// accepts. An accepted file is destroyed at once without a commit, so asking does not replace the
// target.
std::string refusal(const fs::path& target, SpecialTarget special) {
  try {
    StagedFile file(target, special);
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return "";
}

TEST_F(StagedFileTest, AppearsWholeOnCommit) {
  const fs::path target = directory / "screen.txt";
  {
    std::ofstream(target) << "old";
    StagedFile file(target, SpecialTarget::refuse);
    std::fputs("new", file.stream());
    // The target is read through its own name while the staged text is pending: it must still hold
    // the old contents, not be missing or empty.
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
    // The staged file is an entry of the target's own directory already before the commit; the
    // closing brace below has to remove it.
    EXPECT_EQ(entries(), 1u);
  }
  EXPECT_EQ(entries(), 0u);
}

TEST_F(StagedFileTest, RefusesTargetsThatCannotBeWritten) {
  EXPECT_THROW(StagedFile(directory / "missing" / "screen.png", SpecialTarget::refuse),
               std::runtime_error);
  // Writing through does not help with a directory: it has no contents to write, so it is refused
  // in this mode as well.
  EXPECT_THROW(StagedFile(directory, SpecialTarget::write_through), std::runtime_error);
  EXPECT_EQ(entries(), 0u);
}

TEST_F(StagedFileTest, ReplacementIsANewFileWithTheOldPermissions) {
  const fs::path target = directory / "screen.txt";
  const fs::path other_name = directory / "hard-link.txt";
  for (const mode_t mode : {0400, 0640, 0755}) {
    // Each round needs a fresh file: without privilege, the 0400 file of the first round could not
    // be opened again by the ofstream below. Removing a name that does not exist, as in the first
    // round, is no error.
    fs::remove(target);
    fs::remove(other_name);
    std::ofstream(target) << "old";
    ASSERT_EQ(chmod(target.c_str(), mode), 0);
    fs::create_hard_link(target, other_name);
    write_staged(target, SpecialTarget::refuse, "new");
    struct stat status {};
    ASSERT_EQ(stat(target.c_str(), &status), 0);
    // The mask drops the file type from st_mode and keeps the permission, set-id and sticky bits.
    // Mode 0400 shows that a target without write permission is still replaced.
    EXPECT_EQ(status.st_mode & 07777, mode) << std::oct << mode;
    EXPECT_EQ(contents(target), "new");
    // The other name keeps the file that was replaced.
    EXPECT_EQ(contents(other_name), "old");
  }
}

TEST_F(StagedFileTest, RefusesWhatIsNoRegularFileAndLeavesItAlone) {
  const fs::path file = directory / "file.png";
  std::ofstream(file) << "kept";
  const fs::path link = directory / "link.png";
  fs::create_symlink(file, link);
  const fs::path dangling = directory / "dangling.png";
  fs::create_symlink(directory / "nothing", dangling);
  const fs::path fifo = directory / "fifo.png";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::pair<fs::path, std::string> cases[] = {
      {link, "is a symbolic link, not a regular file"},
      {dangling, "is a symbolic link, not a regular file"},
      {fifo, "is a FIFO, not a regular file"},
  };
  for (const auto& [target, message] : cases) {
    // A target that was wrongly accepted gives an empty message, in which the text is not found,
    // so that fails here too.
    EXPECT_NE(refusal(target, SpecialTarget::refuse).find(message), std::string::npos) << target;
  }
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_TRUE(fs::is_symlink(dangling));
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_EQ(contents(file), "kept");
  // The four are the file, both links and the FIFO: no staged file is left, and the dangling
  // link's target was not created.
  EXPECT_EQ(entries(), 4u);
}

TEST_F(StagedFileTest, WritesThroughALinkOrIntoAFifoWhenAsked) {
  const fs::path file = directory / "file.png";
  std::ofstream(file) << "old";
  const fs::path link = directory / "link.png";
  fs::create_symlink(file, link);
  write_staged(link, SpecialTarget::write_through, "through the link");
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(contents(file), "through the link");

  // A dangling link names a file yet to be made, through a chain of links
  // too; a link to itself names none.
  const fs::path dangling = directory / "dangling.png";
  fs::create_symlink("nothing", dangling);
  const fs::path chain = directory / "chain.png";
  // Both links hold relative names, which count from the directory of the link and not from the
  // working directory: chain.png leads to dangling.png, and that to "nothing", all in the test's
  // directory.
  fs::create_symlink("dangling.png", chain);
  write_staged(chain, SpecialTarget::write_through, "made through a chain");
  EXPECT_TRUE(fs::is_symlink(dangling));
  EXPECT_EQ(contents(directory / "nothing"), "made through a chain");
  fs::remove(directory / "nothing");
  fs::remove(chain);
  const fs::path loop = directory / "loop.png";
  fs::create_symlink("loop.png", loop);
  EXPECT_NE(refusal(loop, SpecialTarget::write_through).find("cannot follow"), std::string::npos);
  fs::remove(loop);

  // A FIFO is written into, not replaced; its reader is open first, so that
  // opening it for writing does not wait.
  const fs::path fifo = directory / "fifo.png";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // With O_NONBLOCK, opening a FIFO for reading returns at once although it has no writer yet.
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  // The 13 bytes wait in the pipe's buffer after the writer has closed, because the reader is
  // still open; they are read afterwards in this same thread.
  write_staged(fifo, SpecialTarget::write_through, "into the fifo");
  char received[32] = {};
  EXPECT_EQ(read(reader, received, sizeof received - 1), 13);
  close(reader);
  EXPECT_STREQ(received, "into the fifo");
  EXPECT_TRUE(fs::is_fifo(fifo));
  // After the removals above, the file, its link, the dangling link and the FIFO remain.
  EXPECT_EQ(entries(), 4u);
}

TEST_F(StagedFileTest, FullDeviceGivesTheSystemsReason) {
  // /dev/full can be opened, but every write to it fails with ENOSPC. The four bytes stay in the
  // stream's buffer at first, so the failure comes out when commit() has them written.
  StagedFile file("/dev/full", SpecialTarget::write_through);
  std::fputs("lost", file.stream());
  try {
    file.commit();
    ADD_FAILURE() << "a write to /dev/full succeeded";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()),
              std::string("cannot write /dev/full: ") + std::strerror(ENOSPC));
  }
}

// Sets or clears the immutable flag of `path`: false where that cannot be
// done here (no privilege, a file system without it).
bool set_immutable(const fs::path& path, bool immutable) {
  const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return false;
  int flags = 0;
  bool done = ioctl(descriptor, FS_IOC_GETFLAGS, &flags) == 0;
  // The other flags read above are kept. If reading them failed, `done` is false and the result of
  // this line is never written back.
  flags = immutable ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
  done = done && ioctl(descriptor, FS_IOC_SETFLAGS, &flags) == 0;
  close(descriptor);
  return done;
}

// Outputs that cannot all take their places leave every target as it was, the
// ones before the refused one put back, whether they replaced a file or not.
TEST_F(StagedFileTest, CommittedTogetherAllOrNone) {
  const fs::path replaced = directory / "a.png";
  const fs::path created = directory / "b.pgm";
  const fs::path immutable = directory / "c.txt";
  std::ofstream(replaced) << "old a";
  std::ofstream(immutable) << "old c";
  // Setting the flag takes a privilege and a file system that knows it; without them there is no
  // target that refuses its replacement, and the test is skipped.
  if (!set_immutable(immutable, true)) GTEST_SKIP() << "no immutable file can be made here";
  {
    StagedFile a(replaced, SpecialTarget::refuse);
    StagedFile b(created, SpecialTarget::refuse);
    StagedFile c(immutable, SpecialTarget::refuse);
    for (StagedFile* file : {&a, &b, &c}) std::fputs("new", file->stream());
    // The immutable target comes last, so that an existing target and a new one stand before it
    // and have to be put back.
    StagedFile* const files[] = {&a, &b, &c};
    try {
      commit_staged_files(files);
      ADD_FAILURE() << "an immutable file was replaced";
    } catch (const std::runtime_error& error) {
      EXPECT_NE(std::string(error.what()).find("cannot replace " + immutable.string()),
                std::string::npos)
          << error.what();
    }
  }
  // The flag is cleared before the checks: the fixture's destructor could not delete the directory
  // while it holds an immutable file.
  set_immutable(immutable, false);
  EXPECT_EQ(contents(replaced), "old a");
  EXPECT_FALSE(fs::exists(created));
  EXPECT_EQ(contents(immutable), "old c");
  EXPECT_EQ(entries(), 2u);
}

TEST_F(StagedFileTest, NamesUpToTheLongestTheDirectoryTakes) {
  const long longest = pathconf(directory.c_str(), _PC_NAME_MAX);
  ASSERT_GT(longest, 8);
  // With a limit of 255 these are 247, 248, 254 and 255. A staged name made by lengthening the
  // target's would not fit at the full length, yet each of these targets must be writable.
  for (const long length : {longest - 8, longest - 7, longest - 1, longest}) {
    const fs::path target = directory / std::string(static_cast<std::size_t>(length), 'n');
    write_staged(target, SpecialTarget::refuse, "long");
    EXPECT_EQ(contents(target), "long") << length;
    fs::remove(target);
    EXPECT_EQ(entries(), 0u) << length;
  }
  EXPECT_THROW(StagedFile(directory / std::string(static_cast<std::size_t>(longest) + 1, 'n'),
                          SpecialTarget::refuse),
               std::runtime_error);
  EXPECT_THROW(StagedFile("", SpecialTarget::refuse), std::runtime_error);
  EXPECT_EQ(entries(), 0u);
}

}  // namespace
}  // namespace mandel16
