/*
 * Checks the PNG and PGM writers by a round trip: each test fills a picture with known indices,
 * writes it to a temporary file and reads it back, the PNGs through decode_png and the PGM as raw
 * bytes. Writer and reader share one open file, so both ways of reading rewind it first.
 */
#include "tools/replay/picture_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/palette.h"
#include "tests/replay/png_decoding.h"

namespace mandel16 {
namespace {

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

File temporary_file() { return File(std::tmpfile(), &std::fclose); }

// A screen that holds every index in every column and row position.
Framebuffer every_index() {
  // 3 shares no factor with 16, so any 16 neighbouring pixels along a row or a column hold all 16
  // indices. Row 0 starts at 0 and row 1 at 3, so rows swapped or shifted by one show up.
  Framebuffer pixels;
  for (int y = 0; y < screen_height; ++y)
    for (int x = 0; x < screen_width; ++x)
      pixel_at(pixels, x, y) = static_cast<std::uint8_t>((x + 3 * y) % 16);
  return pixels;
}

std::vector<unsigned char> contents(std::FILE* file) {
  std::rewind(file);
  std::vector<unsigned char> bytes;
  // An int keeps EOF apart from the byte 255.
  for (int c; (c = std::fgetc(file)) != EOF;) bytes.push_back(static_cast<unsigned char>(c));
  return bytes;
}

TEST(PictureFiles, PngIsAPaletteImageOfTheScreen) {
  const Framebuffer pixels = every_index();
  const File file = temporary_file();
  write_palette_png(pixels, file.get());
  DecodedPng decoded;
  ASSERT_TRUE(decode_png(file.get(), decoded));
  EXPECT_EQ(decoded.width, 640u);
  EXPECT_EQ(decoded.height, 480u);
  EXPECT_TRUE(decoded.has_palette);
  ASSERT_EQ(decoded.palette.size(), palette.size());
  for (std::size_t index = 0; index < palette.size(); ++index)
    EXPECT_EQ(decoded.palette[index], palette[index]) << index;
  // Given both ends, std::equal also fails when the pixel counts differ.
  EXPECT_TRUE(
      std::equal(decoded.pixels.begin(), decoded.pixels.end(), pixels.begin(), pixels.end()));
}

// A row of an odd width ends in a byte that holds one index.
TEST(PictureFiles, PngOfAnOddWidthKeepsEveryRowsLastIndex) {
  // At four bits an index, a row of five takes two full bytes and half of a third; the indices at
  // stake are 0, 3 and 10.
  const std::vector<std::uint8_t> indices = {1, 2, 15, 4, 0, 9, 7, 8, 14, 3, 12, 5, 6, 11, 10};
  const File file = temporary_file();
  write_palette_png(indices, 5, 3, file.get());
  DecodedPng decoded;
  ASSERT_TRUE(decode_png(file.get(), decoded));
  EXPECT_EQ(decoded.width, 5u);
  EXPECT_EQ(decoded.height, 3u);
  EXPECT_EQ(decoded.pixels, indices);
}

TEST(PictureFiles, PgmHoldsOneIndexAByte) {
  const Framebuffer pixels = every_index();
  const File file = temporary_file();
  write_index_pgm(pixels, file.get());
  const std::vector<unsigned char> bytes = contents(file.get());
  const std::string header = "P5\n640 480\n15\n";
  ASSERT_EQ(bytes.size(), header.size() + 640 * 480);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(header.size())),
            header);
  // No end is given for the pixels: the size check above has made both ranges 307200 long.
  EXPECT_TRUE(std::equal(bytes.begin() + static_cast<std::ptrdiff_t>(header.size()), bytes.end(),
                         pixels.begin()));
}

}  // namespace
}  // namespace mandel16
