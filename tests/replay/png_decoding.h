#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "core/palette.h"

namespace mandel16 {

// What a PNG decoder reads back from a PNG file, each pixel unpacked to a
// byte: libpng's, or on Windows the system's imaging component.
struct DecodedPng {
  unsigned width = 0, height = 0;
  bool has_palette = false;  // a palette image, its pixels indices into `palette`
  std::vector<Rgb> palette;
  std::vector<std::uint8_t> pixels;
};

// Decodes the whole file from its start; false when it is no PNG.
bool decode_png(std::FILE* file, DecodedPng& decoded);

}  // namespace mandel16
