// A CD+G picture as the interface shows it: the 300 x 216 RGBA frame with its alpha dropped
// (transparent pixels keep their palette colour), compressed as a JPEG image at quality 75 and
// written as standard Base64 with padding, without line breaks or a "data:" prefix. The encoder
// reads the RGBA pixels as they are and skips the alpha bytes, so no RGB copy is made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace corvella::host {

inline constexpr int kCdgFrameWidth = 300;
inline constexpr int kCdgFrameHeight = 216;
inline constexpr std::size_t kCdgFrameRgbaBytes = std::size_t{300} * 216 * 4;
inline constexpr int kCdgJpegQuality = 75;

// The Base64 text of a frame; nothing when `rgba` is shorter than a whole frame or the JPEG
// encoding fails.
[[nodiscard]] std::optional<std::string> encode_cdg_frame(std::span<const std::uint8_t> rgba);

} // namespace corvella::host
