// Writes the program's icon as a PNG of 16 palette colours, for the desktop's
// menus: icon_generator SIZE OUTPUT.png

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <stdexcept>

#include "render/window_icon.h"
#include "tools/replay/picture_files.h"

int main(int argc, char** argv) {
  const int size = argc == 3 ? std::atoi(argv[1]) : 0;
  if (size < 16) {
    std::cerr << "usage: icon_generator SIZE OUTPUT.png (SIZE 16 or more)\n";
    return 2;
  }
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(argv[2], "wb"), std::fclose);
  try {
    if (!file) throw std::runtime_error("the file cannot be opened");
    mandel16::write_palette_png(mandel16::icon_palette_indices(size), size, size, file.get());
  } catch (const std::runtime_error& error) {
    std::cerr << "icon_generator: " << argv[2] << ": " << error.what() << '\n';
    return 1;
  }
  return 0;
}
