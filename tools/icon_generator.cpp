// Writes the program's icon as a PNG of 16 palette colours, for the desktop's
// menus: icon_generator SIZE OUTPUT.png

#include <png.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <vector>

#include "platform/window_icon.h"
#include "screen/palette.h"

namespace {

// An indexed PNG with the screen's palette, so the file holds the icon's own
// colours exactly.
bool write_indexed_png(const char* path, int size, const std::vector<std::uint8_t>& indices) {
  std::array<png_byte, 3 * mandel16::palette.size()> colour_map{};
  for (std::size_t index = 0; index < mandel16::palette.size(); ++index) {
    colour_map[3 * index] = mandel16::palette[index].red;
    colour_map[3 * index + 1] = mandel16::palette[index].green;
    colour_map[3 * index + 2] = mandel16::palette[index].blue;
  }
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(size);
  image.height = static_cast<png_uint_32>(size);
  image.format = PNG_FORMAT_RGB_COLORMAP;
  image.colormap_entries = mandel16::palette.size();
  const bool written = png_image_write_to_file(&image, path, 0, indices.data(), size, colour_map.data());
  if (!written) std::cerr << "icon_generator: " << image.message << '\n';
  png_image_free(&image);
  return written;
}

}  // namespace

int main(int argc, char** argv) {
  const int size = argc == 3 ? std::atoi(argv[1]) : 0;
  if (size < 16) {
    std::cerr << "usage: icon_generator SIZE OUTPUT.png (SIZE 16 or more)\n";
    return 2;
  }
  return write_indexed_png(argv[2], size, mandel16::icon_palette_indices(size)) ? 0 : 1;
}
