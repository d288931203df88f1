// Decompressing one zip entry's data: stored, Deflate, bzip2 and Zstandard.
#pragma once

#include "corvella/audio/audio_error.h"
#include "read_only_file.h"

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

namespace corvella::audio {

// Hands out an entry's compressed bytes in chunks. Borrows `file` for its lifetime.
class CompressedInput {
public:
  CompressedInput(const ReadOnlyFile& file, std::uint64_t offset, std::uint64_t length)
      : file_(file), offset_(offset), remaining_(length) {}
  CompressedInput(const CompressedInput&) = delete;
  CompressedInput& operator=(const CompressedInput&) = delete;

  // The next chunk, empty once every byte was handed out; Io when the file cannot be read.
  // The chunk stays valid until the next call.
  [[nodiscard]] std::expected<std::span<const std::uint8_t>, AudioError> next();

private:
  const ReadOnlyFile& file_;
  std::uint64_t offset_;
  std::uint64_t remaining_;
  std::vector<std::uint8_t> chunk_;
};

// Decompresses everything `input` hands out with zip method `method` (0, 8, 12 or 93).
// The output grows as data arrives; more than `cap` bytes fails with Zip. Corrupt or
// truncated data fails with Io.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, AudioError>
decompress_entry(std::uint16_t method, CompressedInput& input, std::uint64_t cap);

// The CRC-32 of `bytes`, as zip records it.
[[nodiscard]] std::uint32_t crc32_of(std::span<const std::uint8_t> bytes);

} // namespace corvella::audio
