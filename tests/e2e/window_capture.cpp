/*
 * Turns the bytes of an X window dump into a framebuffer of palette indices. The header is read
 * first and checked, a colour decoder is built from it, and then one window pixel is sampled for
 * each screen pixel, decoded to a colour and looked up in the palette. The bytes are fetched
 * through a bounds-checked reader, so a short file ends in an exception. The reader and the
 * decoder refer to the caller's bytes without owning them and live no longer than the call.
 */
#include "tests/e2e/window_capture.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/palette.h"

namespace mandel16 {
namespace {

// The dump's header: 25 big-endian 32-bit fields, then the window's name.
enum HeaderField : std::size_t {
  // The values are positions in the header array, so their order must match the file: field n
  // starts at byte 4 * n. The last five of the 25 fields are read but have no name here.
  header_size,
  file_version,
  pixmap_format,
  pixmap_depth,
  pixmap_width,
  pixmap_height,
  xoffset,
  byte_order,
  bitmap_unit,
  bitmap_bit_order,
  bitmap_pad,
  bits_per_pixel,
  bytes_per_line,
  visual_class,
  red_mask,
  green_mask,
  blue_mask,
  bits_per_rgb,
  colormap_entries,
  ncolors,
  header_fields = 25,
};

constexpr std::uint32_t xwd_file_version = 7;
constexpr std::uint32_t z_pixmap = 2;
constexpr std::uint32_t lsb_first = 0;
constexpr std::uint32_t true_color = 4;
constexpr std::uint32_t direct_color = 5;
// A colour entry: pixel (32 bits), red, green, blue (16 bits each), flags, pad.
constexpr std::size_t colour_entry_size = 12;

std::runtime_error bad_capture(const std::string& why) {
  return std::runtime_error("capture: " + why);
}

class Reader {
 public:
  explicit Reader(std::span<const unsigned char> bytes) : bytes_(bytes) {}

  std::uint32_t big_endian(std::size_t offset, std::size_t size) const {
    if (offset + size > bytes_.size()) throw bad_capture("the file is cut short");
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < size; ++i) value = value << 8 | bytes_[offset + i];
    return value;
  }

  std::uint32_t little_endian(std::size_t offset, std::size_t size) const {
    if (offset + size > bytes_.size()) throw bad_capture("the file is cut short");
    std::uint32_t value = 0;
    // The last byte is the most significant, so the loop runs backwards: the bytes 56 34 12 (hex)
    // give 0x123456.
    for (std::size_t i = size; i-- > 0;) value = value << 8 | bytes_[offset + i];
    return value;
  }

 private:
  std::span<const unsigned char> bytes_;
};

struct Channel {
  std::uint32_t mask;
  int shift;
  std::uint32_t field(std::uint32_t pixel) const { return (pixel & mask) >> shift; }
};

Channel channel_of(std::uint32_t mask) {
  if (mask == 0 || std::popcount(mask) != 8)
    throw bad_capture("colour channels are not 8 bits wide");
  return Channel{mask, std::countr_zero(mask)};
}

// How the dump's pixel values become colours.
class ColourDecoder {
 public:
  // Keeps a reference to the reader, which must therefore outlive the decoder. The channel masks
  // are checked in the initialisers, ahead of the visual class.
  ColourDecoder(const Reader& reader, const std::uint32_t (&header)[header_fields])
      : reader_(reader),
        direct_(header[visual_class] == direct_color),
        colours_at_(header[header_size]),
        red_(channel_of(header[red_mask])),
        green_(channel_of(header[green_mask])),
        blue_(channel_of(header[blue_mask])) {
    if (header[visual_class] != true_color && !direct_)
      throw bad_capture("the window's visual is not TrueColor or DirectColor");
    // An 8-bit field can be as large as 255, so with fewer entries a lookup could run on into the
    // pixels.
    if (direct_ && header[ncolors] < 256)
      throw bad_capture("a DirectColor dump without its colour ramps");
  }

  Rgb colour(std::uint32_t pixel) const {
    return Rgb{channel_value(red_.field(pixel), 0), channel_value(green_.field(pixel), 1),
               channel_value(blue_.field(pixel), 2)};
  }

 private:
  // A TrueColor field is the intensity; a DirectColor field indexes the
  // colour map, whose 16-bit intensities keep their high byte.
  std::uint8_t channel_value(std::uint32_t field, std::size_t channel) const {
    if (!direct_) return static_cast<std::uint8_t>(field);
    // Entry 2 starts 24 bytes into the map; its blue value lies after the 4-byte pixel, red and
    // green, at byte 24 + 4 + 4 = 32.
    const std::size_t entry = colours_at_ + field * colour_entry_size;
    return static_cast<std::uint8_t>(reader_.big_endian(entry + 4 + 2 * channel, 2) >> 8);
  }

  const Reader& reader_;
  bool direct_;
  std::size_t colours_at_;
  Channel red_, green_, blue_;
};

std::optional<std::uint8_t> palette_index(const Rgb& colour) {
  for (std::size_t index = 0; index < palette.size(); ++index)
    if (palette[index] == colour) return static_cast<std::uint8_t>(index);
  return std::nullopt;
}

}  // namespace

Framebuffer screen_from_capture(std::span<const unsigned char> xwd) {
  const Reader reader(xwd);
  std::uint32_t header[header_fields];
  for (std::size_t field = 0; field < header_fields; ++field)
    header[field] = reader.big_endian(4 * field, 4);
  if (header[file_version] != xwd_file_version)
    throw bad_capture("not an X window dump (version 7)");
  if (header[pixmap_format] != z_pixmap) throw bad_capture("not a ZPixmap dump");
  if (header[bits_per_pixel] != 24 && header[bits_per_pixel] != 32)
    throw bad_capture("not 24 or 32 bits a pixel");
  const ColourDecoder decoder(reader, header);

  const auto width = static_cast<int>(header[pixmap_width]);
  const auto height = static_cast<int>(header[pixmap_height]);
  // Whole-number division rounds down: a window of 1930 x 1450 gives min(3, 3) = 3, which leaves
  // (1930 - 1920) / 2 = 5 pixels of bar on the left and 5 on top.
  const int scale = std::min(width / screen_width, height / screen_height);
  if (scale < 1) throw bad_capture("the window is smaller than the screen");
  const int left = (width - scale * screen_width) / 2;
  const int top = (height - scale * screen_height) / 2;

  // The pixels follow the colour entries, so these must be skipped even for a TrueColor dump,
  // which does not use them.
  const std::size_t image_at =
      header[header_size] + std::size_t{header[ncolors]} * colour_entry_size;
  const std::size_t pixel_size = header[bits_per_pixel] / 8;
  Framebuffer screen;
  for (int y = 0; y < screen_height; ++y) {
    for (int x = 0; x < screen_width; ++x) {
      // With scale 3 and left 5, screen column 2 covers window columns 11 to 13 and is read at 5 +
      // 6 + 1 = 12.
      const int window_x = left + scale * x + scale / 2;
      const int window_y = top + scale * y + scale / 2;
      // Rows are stepped by the dump's own line length, since padding can make it exceed width
      // times pixel size.
      const std::size_t at = image_at +
                             static_cast<std::size_t>(window_y) * header[bytes_per_line] +
                             static_cast<std::size_t>(window_x) * pixel_size;
      const std::uint32_t pixel = header[byte_order] == lsb_first
                                      ? reader.little_endian(at, pixel_size)
                                      : reader.big_endian(at, pixel_size);
      const Rgb colour = decoder.colour(pixel);
      const std::optional<std::uint8_t> index = palette_index(colour);
      if (!index) {
        char what[96];
        std::snprintf(what, sizeof what,
                      "screen pixel (%d, %d) shows #%02x%02x%02x, no palette colour", x, y,
                      colour.red, colour.green, colour.blue);
        throw bad_capture(what);
      }
      pixel_at(screen, x, y) = *index;
    }
  }
  return screen;
}

}  // namespace mandel16
