// A readable, seekable cursor over bytes held in memory; the decoders' I/O callbacks use it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace corvella::audio::detail {

class MemoryReader {
public:
  explicit MemoryReader(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

  [[nodiscard]] std::int64_t size() const { return static_cast<std::int64_t>(bytes_.size()); }
  [[nodiscard]] std::int64_t tell() const { return pos_; }
  [[nodiscard]] std::size_t remaining() const {
    return bytes_.size() - static_cast<std::size_t>(pos_);
  }

  // Copies up to `n` bytes to `dst` and advances; gives the count copied.
  std::size_t read(void* dst, std::size_t n) {
    const std::size_t count = std::min(n, remaining());
    if (count > 0) {
      std::memcpy(dst, bytes_.data() + pos_, count);
    }
    pos_ += static_cast<std::int64_t>(count);
    return count;
  }

  // Moves like lseek (whence 0 = start, 1 = current, 2 = end); a target outside the bytes is
  // refused with -1 and leaves the position as it was.
  std::int64_t seek(std::int64_t offset, int whence) {
    std::int64_t base = 0;
    if (whence == 1) {
      base = pos_;
    } else if (whence == 2) {
      base = size();
    } else if (whence != 0) {
      return -1;
    }
    if ((offset > 0 && base > size() - offset) || base + offset < 0) {
      return -1;
    }
    pos_ = base + offset;
    return pos_;
  }

  // Hands the bytes back, leaving the reader empty.
  [[nodiscard]] std::vector<std::uint8_t> release() {
    pos_ = 0;
    return std::move(bytes_);
  }

private:
  std::vector<std::uint8_t> bytes_;
  std::int64_t pos_ = 0;
};

} // namespace corvella::audio::detail
