// JPEG compression of 8-bit RGB pixels with libjpeg-turbo. Each thread keeps one compressor of
// its own, made at its first use, so calls from different threads never share one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace corvella::host {

// How the pixels lie in memory: red, green, blue, and for `Rgbx` a fourth byte that is ignored
// (so RGBA is encoded as its RGB, the alpha dropped).
enum class PixelLayout { Rgb, Rgbx };

[[nodiscard]] constexpr std::size_t bytes_per_pixel(PixelLayout layout) {
  return layout == PixelLayout::Rgb ? 3 : 4;
}

// The JPEG file bytes of a `width` x `height` image (rows top to bottom) at `quality` (1 to 100),
// with 4:2:0 chroma subsampling; nothing when the encoder fails.
// REQUIRES: pixels.size() == width * height * bytes_per_pixel(layout).
[[nodiscard]] std::optional<std::vector<std::uint8_t>>
encode_jpeg(std::span<const std::uint8_t> pixels, int width, int height, PixelLayout layout,
            int quality);

} // namespace corvella::host
