/*
 * Reads and moves within an in-memory byte buffer like a file: the position may lie past the end,
 * where reads give 0 bytes, and a seek that would go below 0 or overflow fails with an Io error,
 * leaving the position unchanged.
 */
#include "corvella/audio/byte_cursor.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace corvella::audio {

std::size_t ByteCursor::read(std::span<std::uint8_t> out) {
  // Also keeps the subtraction below from wrapping.
  if (position_ >= bytes_.size()) {
    return 0;
  }
  const std::size_t start = static_cast<std::size_t>(position_);
  const std::size_t count = std::min(out.size(), bytes_.size() - start);
  // An empty `out` gives 0 and skips memcpy.
  if (count > 0) {
    std::memcpy(out.data(), bytes_.data() + start, count);
  }
  position_ += count;
  return count;
}

std::expected<std::uint64_t, AudioError> ByteCursor::seek(std::int64_t offset, SeekFrom from) {
  std::uint64_t base = 0;
  switch (from) {
  case SeekFrom::Start:
    if (offset < 0) {
      return std::unexpected(AudioError::io("invalid seek to a negative or overflowing position"));
    }
    position_ = static_cast<std::uint64_t>(offset);
    return position_;
  case SeekFrom::Current:
    base = position_;
    break;
  case SeekFrom::End:
    base = bytes_.size();
    break;
  }
  std::uint64_t target = 0;
  if (offset >= 0) {
    const auto step = static_cast<std::uint64_t>(offset);
    if (step > std::numeric_limits<std::uint64_t>::max() - base) {
      return std::unexpected(AudioError::io("invalid seek to a negative or overflowing position"));
    }
    target = base + step;
  } else {
    // Negate in unsigned arithmetic so that the smallest int64 is handled too.
    const std::uint64_t back = 0 - static_cast<std::uint64_t>(offset);
    // Going back further than the base would go below 0: from End on 100 bytes, -100 gives 0 but
    // -101 fails.
    if (back > base) {
      return std::unexpected(AudioError::io("invalid seek to a negative or overflowing position"));
    }
    target = base - back;
  }
  position_ = target;
  return position_;
}

} // namespace corvella::audio
