#include "render/window_icon.h"

#include <cstddef>
#include <span>

#include "render/colour_bands.h"
#include "render/kernels/kernels.h"

namespace mandel16 {
namespace {

// The rectangle and limit of the icon's picture: the real axis from -2 to 1,
// the imaginary axis from -1.5 to 1.5, at most 50 iterations.
constexpr double real_from = -2, imaginary_to = 1.5, span = 3;
constexpr float limit = 50;
constexpr std::uint8_t frame_index = 11;

// The colour of the cell centred at (x, y), worked out as the scan would. With
// a whole-number limit no count lies above it, so every cell has a band.
std::uint8_t cell_colour(double x, double y) {
  kernels::EscapeCell cell{.X = x, .Y = y};
  kernels::iterate_cells(kernels::Kernel::reference, std::span(&cell, 1),
                         kernels::EscapeRun{.NMAX = limit});
  return static_cast<std::uint8_t>(band_palette_index[band_containing(cell.I, limit) - 1]);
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
      indices[static_cast<std::size_t>(row + frame) * size + column + frame] = cell_colour(x, y);
    }
  }
  return indices;
}

}  // namespace mandel16
