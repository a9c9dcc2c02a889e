// capture_to_indices CAPTURE.xwd OUT.pgm: the screen that a dump of the
// plotter's window shows, as the replay tool writes its palette indices, so
// that the two compare byte for byte.

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/e2e/window_capture.h"
#include "tools/replay/picture_files.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: capture_to_indices CAPTURE.xwd OUT.pgm\n";
    return 2;
  }
  std::ifstream capture(argv[1], std::ios::binary);
  if (!capture) {
    std::cerr << "capture_to_indices: cannot read " << argv[1] << '\n';
    return 2;
  }
  const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(capture), {}};
  try {
    const mandel16::Framebuffer screen = mandel16::screen_from_capture(bytes);
    std::FILE* out = std::fopen(argv[2], "wb");
    if (!out) throw std::runtime_error(std::string("cannot write ") + argv[2]);
    mandel16::write_index_pgm(screen, out);
    if (std::fclose(out) != 0) throw std::runtime_error(std::string("cannot write ") + argv[2]);
  } catch (const std::runtime_error& error) {
    std::cerr << "capture_to_indices: " << error.what() << '\n';
    return 1;
  }
  return 0;
}
