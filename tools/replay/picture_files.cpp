#include "tools/replay/picture_files.h"

#include <png.h>

#include <csetjmp>
#include <stdexcept>
#include <vector>

#include "screen/palette.h"

namespace mandel16 {
namespace {

constexpr int bits_per_index = 4;
constexpr std::size_t packed_row_bytes = screen_width / 2;

// Two pixels a byte, the left one in the high half.
std::vector<png_byte> packed_rows(const Framebuffer& pixels) {
  std::vector<png_byte> rows(packed_row_bytes * screen_height);
  for (int y = 0; y < screen_height; ++y)
    for (int x = 0; x < screen_width; x += 2) {
      rows[static_cast<std::size_t>(y) * packed_row_bytes + static_cast<std::size_t>(x / 2)] =
          static_cast<png_byte>((pixel_at(pixels, x, y) & 15) << 4 |
                                (pixel_at(pixels, x + 1, y) & 15));
    }
  return rows;
}

// libpng reports its errors by a long jump back here; nothing in this function
// owns resources that the jump would skip.
bool write_png_rows(std::FILE* file, const std::vector<png_bytep>& row_pointers) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_color colours[palette.size()];
  for (std::size_t index = 0; index < palette.size(); ++index) {
    colours[index] = png_color{palette[index].red, palette[index].green, palette[index].blue};
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, screen_width, screen_height, bits_per_index, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, colours, static_cast<int>(palette.size()));
  png_set_rows(png, info, const_cast<png_bytepp>(row_pointers.data()));
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

void write_palette_png(const Framebuffer& pixels, std::FILE* file) {
  std::vector<png_byte> rows = packed_rows(pixels);
  std::vector<png_bytep> row_pointers(screen_height);
  for (int y = 0; y < screen_height; ++y)
    row_pointers[static_cast<std::size_t>(y)] =
        &rows[static_cast<std::size_t>(y) * packed_row_bytes];
  if (!write_png_rows(file, row_pointers)) throw std::runtime_error("the PNG could not be written");
}

void write_index_pgm(const Framebuffer& pixels, std::FILE* file) {
  const bool written = std::fprintf(file, "P5\n%d %d\n15\n", screen_width, screen_height) > 0 &&
                       std::fwrite(pixels.data(), 1, pixels.size(), file) == pixels.size();
  if (!written) throw std::runtime_error("the PGM could not be written");
}

}  // namespace mandel16
