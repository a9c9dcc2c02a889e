// The palette PNG written with libpng.

#include <png.h>

#include <array>
#include <cerrno>

#include "core/palette.h"
#include "tools/replay/picture_files.h"

namespace mandel16 {

void write_palette_png(std::span<const std::uint8_t> indices, int width, int height,
                       std::FILE* file) {
  std::array<png_byte, 3 * palette.size()> colour_map{};
  for (std::size_t index = 0; index < palette.size(); ++index) {
    colour_map[3 * index] = palette[index].red;
    colour_map[3 * index + 1] = palette[index].green;
    colour_map[3 * index + 2] = palette[index].blue;
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB_COLORMAP;
  image.colormap_entries = palette.size();
  // With 16 colours libpng packs two indices a byte.
  const bool whole = indices.size() == static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  errno = 0;
  const bool written =
      whole && png_image_write_to_stdio(&image, file, 0, indices.data(), width, colour_map.data());
  const int write_error = errno;
  png_image_free(&image);
  errno = write_error;
  if (!written) throw write_failure("the PNG could not be written");
}

}  // namespace mandel16
