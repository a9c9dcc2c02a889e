#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <stdexcept>
#include <string_view>

#include "core/framebuffer.h"

namespace mandel16 {

// The error of a write to a file that has just failed: `what` failed, for the
// reason the system gives in errno, if it gives one.
std::runtime_error write_failure(std::string_view what);

// Palette indices (0-15), row by row from the top-left corner, as a palette
// PNG: 4 bits a pixel, and the screen's 16 colours as the PNG's palette. Throws
// std::runtime_error when the file cannot be written.
void write_palette_png(std::span<const std::uint8_t> indices, int width, int height,
                       std::FILE* file);

// The whole 640 x 480 screen as such a PNG.
void write_palette_png(const Framebuffer& pixels, std::FILE* file);

// The screen's palette indices as a binary PGM (P5, maxval 15): one byte a
// pixel, row by row from the top-left corner. Throws std::runtime_error when
// the file cannot be written.
void write_index_pgm(const Framebuffer& pixels, std::FILE* file);

}  // namespace mandel16
