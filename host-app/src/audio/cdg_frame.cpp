/*
 * Turns one RGBA frame of CDG graphics into base64 JPEG text. A buffer shorter than a frame or a
 * failed encoding gives none, and bytes beyond one frame are ignored.
 */
#include "corvella/host/audio/cdg_frame.h"

#include "corvella/host/audio/base64.h"
#include "corvella/host/audio/jpeg_encoder.h"

namespace corvella::host {

std::optional<std::string> encode_cdg_frame(std::span<const std::uint8_t> rgba) {
  if (rgba.size() < kCdgFrameRgbaBytes) {
    return std::nullopt;
  }
  const auto jpeg = encode_jpeg(rgba.first(kCdgFrameRgbaBytes), kCdgFrameWidth, kCdgFrameHeight,
                                PixelLayout::Rgbx, kCdgJpegQuality);
  if (!jpeg) {
    return std::nullopt;
  }
  return base64_encode(*jpeg);
}

} // namespace corvella::host
