// Reads a PSF1 console font (optionally gzip-compressed) and writes its first
// 256 glyphs of 8 x 16 pixels as a C++ initializer list: one row of 16 bytes a
// glyph, the top pixel row first, the leftmost pixel in the high bit.

#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <vector>

namespace {

constexpr unsigned char psf1_magic[2] = {0x36, 0x04};
constexpr int glyph_count = 256;
constexpr int glyph_height = 16;

std::vector<unsigned char> read_font(const char* path) {
  std::vector<unsigned char> bytes;
  gzFile file = gzopen(path, "rb");
  if (!file) return bytes;
  unsigned char buffer[4096];
  int n;
  while ((n = gzread(file, buffer, sizeof buffer)) > 0)
    bytes.insert(bytes.end(), buffer, buffer + n);
  gzclose(file);
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: glyph_generator FONT.psf[.gz] OUTPUT.inc\n";
    return 2;
  }
  const std::vector<unsigned char> font = read_font(argv[1]);
  if (font.size() < 4 || font[0] != psf1_magic[0] || font[1] != psf1_magic[1]) {
    std::cerr << "glyph_generator: " << argv[1] << " is not a PSF1 font\n";
    return 1;
  }
  if (font[3] != glyph_height) {
    std::cerr << "glyph_generator: " << argv[1] << " has glyphs " << int(font[3])
              << " pixels high; the screen needs 16\n";
    return 1;
  }
  if (font.size() < 4 + static_cast<std::size_t>(glyph_count) * glyph_height) {
    std::cerr << "glyph_generator: " << argv[1] << " is truncated\n";
    return 1;
  }
  std::ofstream out(argv[2]);
  out << "// Generated from " << argv[1] << " by glyph_generator; do not edit.\n";
  for (int glyph = 0; glyph < glyph_count; ++glyph) {
    out << "{{";
    for (int row = 0; row < glyph_height; ++row) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "0x%02x", font[4 + glyph * glyph_height + row]);
      out << hex << (row + 1 < glyph_height ? "," : "");
    }
    out << "}},\n";
  }
  return out ? 0 : 1;
}
