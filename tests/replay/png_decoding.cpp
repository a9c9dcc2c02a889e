/*
 * Reads a PNG through libpng into a DecodedPng: the header first, then the palette, then the rows,
 * one byte to an index.
 */
#include "tests/replay/png_decoding.h"

#include <png.h>

#include <csetjmp>

namespace mandel16 {

bool decode_png(std::FILE* file, DecodedPng& decoded) {
  std::rewind(file);
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // An error in any later libpng call jumps back here with a nonzero value, so this one branch
  // frees both structs; decoded may by then be partly filled.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_init_io(png, file);
  png_read_info(png, info);
  png_uint_32 width = 0, height = 0;
  int bit_depth = 0, colour_type = 0;
  png_get_IHDR(png, info, &width, &height, &bit_depth, &colour_type, nullptr, nullptr, nullptr);
  decoded.width = width;
  decoded.height = height;
  decoded.has_palette = colour_type == PNG_COLOR_TYPE_PALETTE;
  png_colorp colours = nullptr;
  int count = 0;
  // With no palette in the file, count stays 0 and the palette ends up empty.
  png_get_PLTE(png, info, &colours, &count);
  decoded.palette.clear();
  for (int index = 0; index < count; ++index)
    decoded.palette.push_back({colours[index].red, colours[index].green, colours[index].blue});
  // Has to precede png_read_update_info, which applies it; a palette row then fills exactly width
  // bytes.
  png_set_packing(png);
  png_read_update_info(png, info);
  decoded.pixels.resize(std::size_t{width} * height);
  for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, &decoded.pixels[y * width], nullptr);
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace mandel16
