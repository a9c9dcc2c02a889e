// PNGs read back by the system's own imaging component.

#include "tests/replay/png_decoding.h"

#include <windows.h>

#include <stdexcept>

#include "tools/replay/windows_com.h"

namespace mandel16 {

// The try covers the whole body, so a std::runtime_error from any step turns into false, with the
// COM objects made so far already released by their owners.
bool decode_png(std::FILE* file, DecodedPng& decoded) try {
  std::rewind(file);
  std::vector<BYTE> bytes;
  for (int c; (c = std::fgetc(file)) != EOF;) bytes.push_back(static_cast<BYTE>(c));
  // Declared ahead of the COM objects below, so it is destroyed after them.
  const ComStarted com;
  const auto factory = imaging_factory();
  IWICStream* stream_made = nullptr;
  const auto stream = made_com(factory->CreateStream(&stream_made), stream_made, "CreateStream");
  // The stream reads from this memory without copying it, so bytes has to outlive the stream and
  // the decoder; being declared earlier, it does.
  check_com(stream->InitializeFromMemory(bytes.data(), static_cast<DWORD>(bytes.size())),
            "InitializeFromMemory");
  IWICBitmapDecoder* decoder_made = nullptr;
  const auto decoder =
      made_com(factory->CreateDecoderFromStream(stream.get(), &GUID_ContainerFormatPng,
                                                WICDecodeMetadataCacheOnDemand, &decoder_made),
               decoder_made, "CreateDecoderFromStream");
  IWICBitmapFrameDecode* frame_made = nullptr;
  const auto frame = made_com(decoder->GetFrame(0, &frame_made), frame_made, "GetFrame");
  UINT width = 0, height = 0;
  check_com(frame->GetSize(&width, &height), "GetSize");
  WICPixelFormatGUID format{};
  check_com(frame->GetPixelFormat(&format), "GetPixelFormat");
  decoded.width = width;
  decoded.height = height;
  // Only four-bit indexed images count here. Any other format still returns true, but with just
  // its size set and no palette or pixels.
  decoded.has_palette = format == GUID_WICPixelFormat4bppIndexed;
  decoded.palette.clear();
  decoded.pixels.clear();
  if (!decoded.has_palette) return true;

  IWICPalette* colour_map_made = nullptr;
  const auto colour_map =
      made_com(factory->CreatePalette(&colour_map_made), colour_map_made, "CreatePalette");
  check_com(frame->CopyPalette(colour_map.get()), "CopyPalette");
  UINT count = 0;
  check_com(colour_map->GetColorCount(&count), "GetColorCount");
  std::vector<WICColor> colours(count);
  check_com(colour_map->GetColors(count, colours.data(), &count), "GetColors");
  // A WICColor holds alpha, red, green and blue from the top byte down: 0xFF112233 gives 0x11,
  // 0x22, 0x33, and the casts drop the alpha.
  for (const WICColor colour : colours)
    decoded.palette.push_back({static_cast<std::uint8_t>(colour >> 16),
                               static_cast<std::uint8_t>(colour >> 8),
                               static_cast<std::uint8_t>(colour)});

  // Two pixels share a byte and each row starts on a new one, so the width is rounded up: 5 pixels
  // take 3 bytes, 640 take 320.
  const UINT stride = (width + 1) / 2;
  std::vector<BYTE> packed(std::size_t{stride} * height);
  check_com(frame->CopyPixels(nullptr, stride, static_cast<UINT>(packed.size()), packed.data()),
            "CopyPixels");
  for (UINT y = 0; y < height; ++y)
    for (UINT x = 0; x < width; ++x) {
      // The left pixel of a pair sits in the high four bits: 0x12 gives 1, then 2. In a row of 5,
      // x = 4 takes the high half of byte 2 and the low half is never read.
      const BYTE pair = packed[std::size_t{stride} * y + x / 2];
      decoded.pixels.push_back(x % 2 == 0 ? pair >> 4 : pair & 15);
    }
  return true;
} catch (const std::runtime_error&) {
  return false;
}

}  // namespace mandel16
