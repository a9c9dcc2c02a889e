// The palette PNG written with libpng.

#include <png.h>

#include <array>
#include <cerrno>
#include <csetjmp>
#include <vector>

#include "core/palette.h"
#include "tools/replay/picture_files.h"

namespace mandel16 {
namespace {

// The fastest deflate level: files a little larger than at libpng's default
// level, written in much less time.
constexpr int png_deflate_level = 1;

[[noreturn]] void on_png_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void on_png_warning(png_structp, png_const_charp) {}

// A row of indices, one a byte, as the file holds it: two a byte, the first
// in the high half, a last one alone followed by zero. Packed here in one
// pass rather than by libpng's transform, which takes each index in turn.
void pack_row(const std::uint8_t* row, std::size_t width, png_byte* packed) {
  for (std::size_t x = 0; x + 1 < width; x += 2)
    packed[x / 2] = static_cast<png_byte>(row[x] << 4 | row[x + 1]);
  if (width % 2) packed[width / 2] = static_cast<png_byte>(row[width - 1] << 4);
}

// Writes the indices as a 4-bit palette PNG, false where libpng failed (errno
// tells why where it can). Holds nothing that needs destroying but libpng's
// own (`packed` is the caller's row of (width + 1) / 2 bytes): its errors come
// back here by longjmp.
bool write_png(const std::uint8_t* indices, int width, int height, const png_color* colours,
               png_byte* packed, std::FILE* file) {
  const auto row_width = static_cast<std::size_t>(width);
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, on_png_error, on_png_warning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    const int error = errno;
    png_destroy_write_struct(&png, &info);
    errno = error;
    return false;
  }
  png_init_io(png, file);
  png_set_compression_level(png, png_deflate_level);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 4,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, colours, static_cast<int>(palette.size()));
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    pack_row(indices + static_cast<std::size_t>(y) * row_width, row_width, packed);
    png_write_row(png, packed);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

void write_palette_png(std::span<const std::uint8_t> indices, int width, int height,
                       std::FILE* file) {
  std::array<png_color, palette.size()> colours{};
  for (std::size_t index = 0; index < palette.size(); ++index)
    colours[index] = {palette[index].red, palette[index].green, palette[index].blue};
  const bool whole =
      width > 0 && height > 0 &&
      indices.size() == static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  std::vector<png_byte> packed(whole ? (static_cast<std::size_t>(width) + 1) / 2 : 0);
  errno = 0;
  const bool written =
      whole && write_png(indices.data(), width, height, colours.data(), packed.data(), file);
  if (!written) throw write_failure("the PNG could not be written");
}
}  // namespace mandel16
