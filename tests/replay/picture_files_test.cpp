/*
 * Writes a framebuffer as a PNG and as a PGM into temporary files, reads each back and compares
 * the result with the pixels that went in. The PNG is decoded by libpng, while the PGM is compared
 * byte for byte. Both readers rewind first, since writing leaves the file position at the end.
 */
#include "tools/replay/picture_files.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/palette.h"

namespace mandel16 {
namespace {

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

File temporary_file() { return File(std::tmpfile(), &std::fclose); }

// A screen that holds every index in every column and row position.
Framebuffer every_index() {
  Framebuffer pixels;
  // Down a column the index grows by 3, which shares no factor with 16, so 16 rows in succession
  // hit every index: 0, 3, 6, 9, 12, 15, 2 and so on.
  for (int y = 0; y < screen_height; ++y)
    for (int x = 0; x < screen_width; ++x)
      pixel_at(pixels, x, y) = static_cast<std::uint8_t>((x + 3 * y) % 16);
  return pixels;
}

std::vector<unsigned char> contents(std::FILE* file) {
  std::rewind(file);
  std::vector<unsigned char> bytes;
  // The int keeps a byte of 0xFF apart from EOF.
  for (int c; (c = std::fgetc(file)) != EOF;) bytes.push_back(static_cast<unsigned char>(c));
  return bytes;
}

// What libpng reads back from a PNG file, each pixel unpacked to a byte.
struct DecodedPng {
  png_uint_32 width = 0, height = 0;
  int bit_depth = 0, colour_type = 0;
  std::vector<png_color> palette;
  std::vector<png_byte> pixels;
};

bool decode_png(std::FILE* file, DecodedPng& decoded) {
  std::rewind(file);
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // libpng reports an error by jumping back to this setjmp, which then returns nonzero, so one
  // branch cleans up after a failed creation and after a broken file.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_init_io(png, file);
  png_read_info(png, info);
  png_get_IHDR(png, info, &decoded.width, &decoded.height, &decoded.bit_depth, &decoded.colour_type,
               nullptr, nullptr, nullptr);
  png_colorp colours = nullptr;
  int count = 0;
  png_get_PLTE(png, info, &colours, &count);
  // Copied, because the entries libpng points to are freed with info.
  decoded.palette.assign(colours, colours + count);
  // Unpacks pixels of fewer than 8 bits to one byte each, so that a row fills exactly width bytes;
  // it has to be set before png_read_update_info.
  png_set_packing(png);
  png_read_update_info(png, info);
  decoded.pixels.resize(std::size_t{decoded.width} * decoded.height);
  for (png_uint_32 y = 0; y < decoded.height; ++y)
    png_read_row(png, &decoded.pixels[y * decoded.width], nullptr);
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

TEST(PictureFiles, PngIsAPaletteImageOfTheScreen) {
  const Framebuffer pixels = every_index();
  const File file = temporary_file();
  write_palette_png(pixels, file.get());
  DecodedPng decoded;
  ASSERT_TRUE(decode_png(file.get(), decoded));
  EXPECT_EQ(decoded.width, 640u);
  EXPECT_EQ(decoded.height, 480u);
  EXPECT_EQ(decoded.colour_type, PNG_COLOR_TYPE_PALETTE);
  ASSERT_EQ(decoded.palette.size(), palette.size());
  for (std::size_t index = 0; index < palette.size(); ++index) {
    const png_color& colour = decoded.palette[index];
    EXPECT_EQ((Rgb{colour.red, colour.green, colour.blue}), palette[index]) << index;
  }
  EXPECT_TRUE(
      std::equal(decoded.pixels.begin(), decoded.pixels.end(), pixels.begin(), pixels.end()));
}

TEST(PictureFiles, PgmHoldsOneIndexAByte) {
  const Framebuffer pixels = every_index();
  const File file = temporary_file();
  write_index_pgm(pixels, file.get());
  const std::vector<unsigned char> bytes = contents(file.get());
  const std::string header = "P5\n640 480\n15\n";
  // The header takes 3 + 8 + 3 = 14 bytes, and a maximum value of 15 means one byte a pixel. The
  // size is asserted first because the comparison below takes its length from the file alone.
  ASSERT_EQ(bytes.size(), header.size() + 640 * 480);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(header.size())),
            header);
  EXPECT_TRUE(std::equal(bytes.begin() + static_cast<std::ptrdiff_t>(header.size()), bytes.end(),
                         pixels.begin()));
}

}  // namespace
}  // namespace mandel16
