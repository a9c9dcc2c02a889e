/*
 * Builds X window dumps in memory from a known screen and checks that screen_from_capture gives
 * the same screen back, or throws std::runtime_error for input it must refuse. The dump builder
 * writes the header, the window name, the colour ramps of a DirectColor dump and the pixels, in
 * that order, so the offsets that the reader works out have to agree with it.
 */
#include "tests/e2e/window_capture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "core/palette.h"

namespace mandel16 {
namespace {

constexpr std::uint32_t true_color = 4;
constexpr std::uint32_t direct_color = 5;

// An X window dump, 32 bits a pixel in little-endian order, of a window that
// shows `screen` enlarged by `scale` with black bars `bar` pixels wide on
// every side. A DirectColor dump maps each channel through a ramp that
// reverses intensities, so the pixel values are the colours' complements.
std::vector<unsigned char> dump_of(const Framebuffer& screen, int scale, int bar,
                                   std::uint32_t visual) {
  const int width = screen_width * scale + 2 * bar;
  const int height = screen_height * scale + 2 * bar;
  const bool direct = visual == direct_color;
  const std::uint32_t colour_count = direct ? 256 : 0;
  const std::uint32_t name_size = 9;  // "mandel16" and its terminating zero
  // The fields stand in file order. The zero in the eighth place says that pixels are stored low
  // byte first, which the pixel loop below must match, and 32 bits a pixel is why a line takes
  // width * 4 bytes.
  const std::uint32_t header[25] = {100 + name_size,
                                    7,
                                    2,
                                    24,
                                    std::uint32_t(width),
                                    std::uint32_t(height),
                                    0,
                                    0,
                                    32,
                                    0,
                                    32,
                                    32,
                                    std::uint32_t(width * 4),
                                    visual,
                                    0xFF0000,
                                    0xFF00,
                                    0xFF,
                                    8,
                                    256,
                                    colour_count,
                                    std::uint32_t(width),
                                    std::uint32_t(height),
                                    0,
                                    0,
                                    0};
  std::vector<unsigned char> bytes;
  const auto put_big_endian = [&](std::uint32_t value, int size) {
    for (int shift = 8 * (size - 1); shift >= 0; shift -= 8)
      bytes.push_back(static_cast<unsigned char>(value >> shift));
  };
  for (const std::uint32_t field : header) put_big_endian(field, 4);
  for (const char c : std::string("mandel16")) bytes.push_back(static_cast<unsigned char>(c));
  bytes.push_back(0);
  for (std::uint32_t entry = 0; entry < colour_count; ++entry) {
    put_big_endian(entry << 16 | entry << 8 | entry, 4);
    // Multiplying by 0x101 puts the intensity in both bytes: entry 55 stores 200 as 0xC8C8, whose
    // high byte is read back as 200.
    for (int channel = 0; channel < 3; ++channel) put_big_endian((255 - entry) * 0x101, 2);
    put_big_endian(0x0700, 2);  // flags and pad
  }
  const auto value_of = [&](std::uint8_t intensity) -> std::uint32_t {
    return direct ? 255 - intensity : intensity;
  };
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Division rounds towards zero, so a pixel just inside the left bar would also give column
      // 0; the test x >= bar keeps it black.
      const int screen_x = (x - bar) / scale, screen_y = (y - bar) / scale;
      const bool on_screen =
          x >= bar && y >= bar && screen_x < screen_width && screen_y < screen_height;
      const Rgb colour = on_screen ? palette[pixel_at(screen, screen_x, screen_y)] : Rgb{0, 0, 0};
      const std::uint32_t pixel =
          value_of(colour.red) << 16 | value_of(colour.green) << 8 | value_of(colour.blue);
      for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(static_cast<unsigned char>(pixel >> shift));
    }
  }
  return bytes;
}

Framebuffer every_index() {
  Framebuffer screen;
  // 7 and 16 share no factor, so any 16 neighbours in a row hold all 16 indices, and a sample
  // taken one pixel off shows a different index.
  for (int y = 0; y < screen_height; ++y)
    for (int x = 0; x < screen_width; ++x)
      pixel_at(screen, x, y) = static_cast<std::uint8_t>((x * 7 + y) % 16);
  return screen;
}

TEST(WindowCapture, ReadsTheScreenBackFromTheEnlargedWindow) {
  const Framebuffer screen = every_index();
  struct Case {
    int scale, bar;
    std::uint32_t visual;
  };
  // The cases cover windows with and without bars, even and odd enlargements, and both visuals.
  for (const Case& c : {Case{1, 0, true_color}, Case{2, 0, direct_color}, Case{3, 5, true_color}}) {
    EXPECT_EQ(screen_from_capture(dump_of(screen, c.scale, c.bar, c.visual)), screen)
        << "scale " << c.scale << ", bars " << c.bar << ", visual " << c.visual;
  }
}

TEST(WindowCapture, RefusesWhatIsNoScreen) {
  std::vector<unsigned char> off_palette = dump_of(every_index(), 1, 0, true_color);
  // Byte 109 is the first pixel byte: 100 of header and 9 of name come before it, with no ramps in
  // a TrueColor dump.
  off_palette[109] = 0x12;  // the blue of the top-left pixel
  EXPECT_THROW(screen_from_capture(off_palette), std::runtime_error);

  std::vector<unsigned char> cut_short = dump_of(every_index(), 1, 0, true_color);
  // The lost byte is the unused top byte of the last pixel, yet the 4-byte read of that pixel must
  // still fail.
  cut_short.resize(cut_short.size() - 1);
  EXPECT_THROW(screen_from_capture(cut_short), std::runtime_error);

  EXPECT_THROW(screen_from_capture(std::vector<unsigned char>(50)), std::runtime_error);
}

}  // namespace
}  // namespace mandel16
