// ByteCursor: a readable, seekable reader over bytes it owns, like an in-memory file.
// Not thread-safe: one owner reads and seeks it. Invariant: position() may lie past the end,
// where reads give nothing.
#pragma once

#include "corvella/audio/audio_error.h"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

namespace corvella::audio {

enum class SeekFrom { Start, Current, End };

class ByteCursor {
public:
  // Takes ownership of `bytes`; the position starts at 0.
  explicit ByteCursor(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

  // Copies up to out.size() bytes from the position into `out`, advances, returns the count.
  [[nodiscard]] std::size_t read(std::span<std::uint8_t> out);
  // Moves the position; fails with Io on a target before 0 or beyond the 64-bit range.
  [[nodiscard]] std::expected<std::uint64_t, AudioError> seek(std::int64_t offset, SeekFrom from);

  [[nodiscard]] std::uint64_t position() const { return position_; }
  [[nodiscard]] std::span<const std::uint8_t> bytes() const { return bytes_; }

private:
  std::vector<std::uint8_t> bytes_;
  std::uint64_t position_ = 0;
};

} // namespace corvella::audio
