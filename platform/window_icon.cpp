#include "platform/window_icon.h"

#include <cstddef>

#include "render/colour_bands.h"

namespace mandel16 {
namespace {

// The rectangle and limit of the icon's picture: the real axis from -2 to 1,
// the imaginary axis from -1.5 to 1.5, at most 50 iterations.
constexpr double real_from = -2, imaginary_to = 1.5, span = 3;
constexpr int limit = 50;
constexpr std::uint8_t frame_index = 11;

// 1 plus the number of steps of z <- z^2 + c until |z|^2 reaches 4 or the
// count reaches the limit. The icon is a picture and no replay: plain doubles
// are close enough.
int escape_count_of(double x, double y) {
  double zx = 0, zy = 0;
  int count = 1;
  while (zx * zx + zy * zy < 4 && count < limit) {
    const double next_x = zx * zx - zy * zy + x;
    zy = 2 * zx * zy + y;
    zx = next_x;
    ++count;
  }
  return count;
}

// The colour of a count: band j holds the counts above limit * (j-1)/16 and at
// most limit * j/16, as on the screen.
std::uint8_t band_colour(int count) {
  int band = 1;
  while (16 * count > limit * band) ++band;
  return static_cast<std::uint8_t>(band_palette_index[band - 1]);
}

}  // namespace

std::vector<std::uint8_t> icon_palette_indices(int size) {
  // The frame is a pixel wide up to 63 pixels and thickens with larger icons,
  // so that it stays visible when the desktop shrinks the picture.
  const int frame = size < 32 ? 1 : size / 32;
  const int inside = size - 2 * frame;
  std::vector<std::uint8_t> indices(static_cast<std::size_t>(size) * size, frame_index);
  for (int row = 0; row < inside; ++row) {
    const double y = imaginary_to - (row + 0.5) * span / inside;
    for (int column = 0; column < inside; ++column) {
      const double x = real_from + (column + 0.5) * span / inside;
      indices[static_cast<std::size_t>(row + frame) * size + column + frame] =
          band_colour(escape_count_of(x, y));
    }
  }
  return indices;
}

}  // namespace mandel16
