#pragma once

#include <array>
#include <cstdint>

namespace mandel16 {

inline constexpr int screen_width = 640;
inline constexpr int screen_height = 480;

// The whole 640 x 480 screen, one palette index (0-15) per pixel, row by row
// from the top-left corner.
using Framebuffer = std::array<std::uint8_t, screen_width * screen_height>;

inline std::uint8_t& pixel_at(Framebuffer& pixels, int x, int y) {
  return pixels[static_cast<std::size_t>(y) * screen_width + static_cast<std::size_t>(x)];
}
inline std::uint8_t pixel_at(const Framebuffer& pixels, int x, int y) {
  return pixels[static_cast<std::size_t>(y) * screen_width + static_cast<std::size_t>(x)];
}

}  // namespace mandel16
