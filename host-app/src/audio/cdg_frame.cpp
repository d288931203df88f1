#include "corvella/host/audio/cdg_frame.h"

#include "corvella/host/audio/base64.h"
#include "corvella/host/audio/jpeg_encoder.h"

#include <cassert>

namespace corvella::host {

std::vector<std::uint8_t> rgba_to_rgb(std::span<const std::uint8_t> rgba) {
  assert(rgba.size() % 4 == 0);
  std::vector<std::uint8_t> rgb(rgba.size() / 4 * 3);
  for (std::size_t from = 0, to = 0; from < rgba.size(); from += 4, to += 3) {
    rgb[to] = rgba[from];
    rgb[to + 1] = rgba[from + 1];
    rgb[to + 2] = rgba[from + 2];
  }
  return rgb;
}

std::optional<std::string> encode_cdg_frame(std::span<const std::uint8_t> rgba) {
  if (rgba.size() < kCdgFrameRgbaBytes) {
    return std::nullopt;
  }
  const std::vector<std::uint8_t> rgb = rgba_to_rgb(rgba.first(kCdgFrameRgbaBytes));
  const auto jpeg = encode_jpeg_rgb(rgb, kCdgFrameWidth, kCdgFrameHeight, kCdgJpegQuality);
  if (!jpeg) {
    return std::nullopt;
  }
  return base64_encode(*jpeg);
}

} // namespace corvella::host
