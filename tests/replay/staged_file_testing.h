/*
 * Gives the staged-file tests a fixture with a directory of its own, and helpers that write a
 * target in one go and read it back.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "tools/replay/staged_file.h"

namespace mandel16 {

// A new directory of the test's own, removed after it.
struct StagedFileTest : ::testing::Test {
  StagedFileTest() {
    std::random_device random;
    // create_directory() returns false when the name is taken, so another number is tried and no
    // existing directory is adopted.
    do {
      directory =
          std::filesystem::temp_directory_path() / ("staged-file-" + std::to_string(random()));
    } while (!std::filesystem::create_directory(directory));
  }
  ~StagedFileTest() override { std::filesystem::remove_all(directory); }

  // Counts the directory's direct entries, staged files and dangling links included.
  std::size_t entries() const {
    return static_cast<std::size_t>(
        std::distance(std::filesystem::directory_iterator(directory), {}));
  }

  std::filesystem::path directory;
};

inline std::string contents(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

inline void write_staged(const std::filesystem::path& target, SpecialTarget special,
                         const std::string& text) {
  StagedFile file(target, special);
  std::fputs(text.c_str(), file.stream());
  file.commit();
}

}  // namespace mandel16
