// The palette PNG written by the system's own imaging component, as a Windows
// program writes one: encoded into memory, then written to the file.

#include "tools/replay/picture_files.h"

#include <windows.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/palette.h"
#include "tools/replay/windows_com.h"

namespace mandel16 {
namespace {

// Two indices a byte, the left pixel in the high half, each row whole bytes.
std::vector<BYTE> packed_rows(std::span<const std::uint8_t> indices, int width, int height,
                              UINT stride) {
  // Every byte starts at 0, so each pixel can be ORed in, and with an odd width the low half of a
  // row's last byte stays 0.
  std::vector<BYTE> packed(std::size_t{stride} * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // The mask keeps an index above 15 out of the neighbouring pixel's half: 18 is stored as 2.
      const auto index = static_cast<BYTE>(indices[static_cast<std::size_t>(y) * width + x] & 15);
      // With width 5 and stride 3, x = 3 fills the low half of byte 1 and x = 4 the high half of
      // byte 2.
      packed[std::size_t{stride} * y + x / 2] |= x % 2 == 0 ? index << 4 : index;
    }
  return packed;
}

// The PNG's bytes.
std::vector<BYTE> encoded_png(std::span<const std::uint8_t> indices, int width, int height) try {
  // Declared first and so destroyed last, after the interface pointers below are gone.
  const ComStarted com;
  const auto factory = imaging_factory();
  IStream* stream_made = nullptr;
  // TRUE has the stream free its memory block on its final release; no handle to the block is kept
  // here.
  const auto stream = made_com(CreateStreamOnHGlobal(nullptr, TRUE, &stream_made), stream_made,
                               "CreateStreamOnHGlobal");
  IWICBitmapEncoder* encoder_made = nullptr;
  const auto encoder =
      made_com(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder_made),
               encoder_made, "CreateEncoder");
  check_com(encoder->Initialize(stream.get(), WICBitmapEncoderNoCache),
            "IWICBitmapEncoder::Initialize");
  IWICBitmapFrameEncode* frame_made = nullptr;
  IPropertyBag2* options = nullptr;
  const auto frame =
      made_com(encoder->CreateNewFrame(&frame_made, &options), frame_made, "CreateNewFrame");
  // Held from here on, so that a later call that throws still releases the options.
  const ComPointer<IPropertyBag2> options_held(options);
  check_com(frame->Initialize(options), "IWICBitmapFrameEncode::Initialize");
  check_com(frame->SetSize(static_cast<UINT>(width), static_cast<UINT>(height)), "SetSize");
  // SetPixelFormat may succeed and yet put another format in this variable, the nearest the
  // encoder offers. The rows below are packed for 4 bits a pixel, so any other format is an error.
  WICPixelFormatGUID format = GUID_WICPixelFormat4bppIndexed;
  check_com(frame->SetPixelFormat(&format), "SetPixelFormat");
  if (format != GUID_WICPixelFormat4bppIndexed)
    check_com(WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT, "SetPixelFormat");

  std::array<WICColor, palette.size()> colours{};
  // A WICColor is 0xAARRGGBB, here fully opaque: red 0xAA, green 0x55 and blue 0 give 0xFFAA5500.
  for (std::size_t index = 0; index < palette.size(); ++index)
    colours[index] = 0xFF000000u | WICColor{palette[index].red} << 16 |
                     WICColor{palette[index].green} << 8 | WICColor{palette[index].blue};
  IWICPalette* colour_map_made = nullptr;
  const auto colour_map =
      made_com(factory->CreatePalette(&colour_map_made), colour_map_made, "CreatePalette");
  check_com(colour_map->InitializeCustom(colours.data(), colours.size()), "InitializeCustom");
  check_com(frame->SetPalette(colour_map.get()), "SetPalette");

  // Rounded up to whole bytes: a width of 640 takes 320, a width of 5 takes 3.
  const UINT stride = static_cast<UINT>(width + 1) / 2;
  std::vector<BYTE> rows = packed_rows(indices, width, height, stride);
  check_com(frame->WritePixels(static_cast<UINT>(height), stride, static_cast<UINT>(rows.size()),
                               rows.data()),
            "WritePixels");
  // The frame has to be committed before the encoder, and the stream holds a complete PNG only
  // after both.
  check_com(frame->Commit(), "IWICBitmapFrameEncode::Commit");
  check_com(encoder->Commit(), "IWICBitmapEncoder::Commit");

  STATSTG status{};
  check_com(stream->Stat(&status, STATFLAG_NONAME), "IStream::Stat");
  std::vector<BYTE> bytes(static_cast<std::size_t>(status.cbSize.QuadPart));
  // Encoding moved the stream's position, so reading has to go back to the start.
  check_com(stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr), "IStream::Seek");
  ULONG read = 0;
  check_com(stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read), "IStream::Read");
  bytes.resize(read);
  return bytes;
} catch (const std::runtime_error& error) {
  throw std::runtime_error(std::string("the PNG could not be made: ") + error.what());
}

}  // namespace

void write_palette_png(std::span<const std::uint8_t> indices, int width, int height,
                       std::FILE* file) {
  // The signs are tested before the product: as std::size_t, -1 by -1 would wrap round to 1 and
  // match a single index.
  const bool whole =
      width > 0 && height > 0 &&
      indices.size() == static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  // Cleared so that write_failure adds no leftover reason to a refusal of the sizes.
  errno = 0;
  if (!whole) throw write_failure("the PNG could not be written");
  // The picture is encoded whole before the first byte is written, so a failed encoding adds
  // nothing to the file.
  const std::vector<BYTE> bytes = encoded_png(indices, width, height);
  errno = 0;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size())
    throw write_failure("the PNG could not be written");
}

}  // namespace mandel16
