// Writes the program's icon for the desktop's menus: as a PNG of 16 palette
// colours (icon_generator SIZE OUTPUT.png), or as a Windows icon file holding
// such PNGs at several sizes (icon_generator OUTPUT.ico SIZE...).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "render/window_icon.h"
#include "tools/replay/picture_files.h"

namespace {

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

constexpr int smallest_size = 16;
constexpr int largest_ico_size = 256;

std::vector<unsigned char> png_of_icon(int size) {
  const File file(std::tmpfile(), &std::fclose);
  if (!file) throw std::runtime_error("no temporary file for the PNG");
  mandel16::write_palette_png(mandel16::icon_palette_indices(size), size, size, file.get());
  std::rewind(file.get());
  std::vector<unsigned char> bytes;
  for (int c; (c = std::fgetc(file.get())) != EOF;) bytes.push_back(static_cast<unsigned char>(c));
  return bytes;
}

void put_little_endian(std::vector<unsigned char>& out, std::uint32_t value, int bytes) {
  for (int k = 0; k < bytes; ++k) out.push_back(static_cast<unsigned char>(value >> (8 * k)));
}

// An icon file: its directory, then one PNG an entry (a size of 256 is
// written as 0, as the format has it).
std::vector<unsigned char> ico_of_icon(const std::vector<int>& sizes) {
  std::vector<std::vector<unsigned char>> images;
  for (const int size : sizes) images.push_back(png_of_icon(size));
  std::vector<unsigned char> ico;
  put_little_endian(ico, 0, 2);
  put_little_endian(ico, 1, 2);  // an icon, not a cursor
  put_little_endian(ico, static_cast<std::uint32_t>(sizes.size()), 2);
  std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * sizes.size());
  for (std::size_t k = 0; k < sizes.size(); ++k) {
    const auto side = static_cast<std::uint32_t>(sizes[k] % largest_ico_size);
    put_little_endian(ico, side, 1);
    put_little_endian(ico, side, 1);
    put_little_endian(ico, 16, 1);  // colours in the palette
    put_little_endian(ico, 0, 1);
    put_little_endian(ico, 1, 2);  // planes
    put_little_endian(ico, 4, 2);  // bits a pixel
    put_little_endian(ico, static_cast<std::uint32_t>(images[k].size()), 4);
    put_little_endian(ico, offset, 4);
    offset += static_cast<std::uint32_t>(images[k].size());
  }
  for (const std::vector<unsigned char>& image : images)
    ico.insert(ico.end(), image.begin(), image.end());
  return ico;
}

int usage() {
  std::cerr << "usage: icon_generator SIZE OUTPUT.png | icon_generator OUTPUT.ico SIZE... (SIZE 16 "
               "to 256)\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  const bool ico = std::string_view(argv[1]).ends_with(".ico");
  const char* output = ico ? argv[1] : argv[2];
  std::vector<int> sizes;
  for (int k = ico ? 2 : 1; k < (ico ? argc : 2); ++k) sizes.push_back(std::atoi(argv[k]));
  for (const int size : sizes)
    if (size < smallest_size || (ico && size > largest_ico_size)) return usage();
  if (!ico && argc != 3) return usage();
  try {
    const std::vector<unsigned char> bytes = ico ? ico_of_icon(sizes) : png_of_icon(sizes.front());
    const File file(std::fopen(output, "wb"), &std::fclose);
    if (!file) throw std::runtime_error("the file cannot be opened");
    if (std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size())
      throw mandel16::write_failure("the file could not be written");
  } catch (const std::runtime_error& error) {
    std::cerr << "icon_generator: " << output << ": " << error.what() << '\n';
    return 1;
  }
  return 0;
}
