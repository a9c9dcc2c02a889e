/*
 * Sends the screen's pixels to an open file, as a PGM here or as a PNG through the overload that
 * takes a size, and turns a failed write into an exception with the reason from errno.
 */
#include "tools/replay/picture_files.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace mandel16 {

std::runtime_error write_failure(std::string_view what) {
  // Taken first, since the string work below may change errno.
  const int error = errno;
  std::string message(what);
  if (error != 0) message += std::string(": ") + std::strerror(error);
  return std::runtime_error(message);
}

void write_palette_png(const Framebuffer& pixels, std::FILE* file) {
  write_palette_png(pixels, screen_width, screen_height, file);
}

void write_index_pgm(const Framebuffer& pixels, std::FILE* file) {
  errno = 0;
  const bool written = std::fprintf(file, "P5\n%d %d\n15\n", screen_width, screen_height) > 0 &&
                       std::fwrite(pixels.data(), 1, pixels.size(), file) == pixels.size();
  if (!written) throw write_failure("the PGM could not be written");
}

}  // namespace mandel16
