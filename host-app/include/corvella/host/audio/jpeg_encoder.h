// JPEG compression of 8-bit RGB pixels with libjpeg-turbo. Each thread keeps one compressor of
// its own, made at its first use, so calls from different threads never share one.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace corvella::host {

// The JPEG file bytes of a `width` x `height` RGB image (rows top to bottom) at `quality`
// (1 to 100), with 4:2:0 chroma subsampling; nothing when the encoder fails.
// REQUIRES: rgb.size() == width * height * 3.
[[nodiscard]] std::optional<std::vector<std::uint8_t>>
encode_jpeg_rgb(std::span<const std::uint8_t> rgb, int width, int height, int quality);

} // namespace corvella::host
