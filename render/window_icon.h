#pragma once

#include <cstdint>
#include <vector>

namespace mandel16 {

// The size of the window's own icon; the installed pictures for the desktop's
// menus are drawn at the sizes the build asks for.
inline constexpr int window_icon_size = 64;

// The program's icon, `size` pixels square (16 or more): the whole set, as the
// first picture people usually ask for shows it, inside the light-cyan frame
// of the screen's viewport, in the colour bands of the screen's pictures.
// Palette indices 0 to 15, row by row from the top.
std::vector<std::uint8_t> icon_palette_indices(int size);

}  // namespace mandel16
