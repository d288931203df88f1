// ReadOnlyFile: an open file read at explicit offsets. Owns its descriptor and closes it when
// destroyed; movable, not copyable. Not thread-safe.
#pragma once

#include "corvella/audio/audio_error.h"
#include "corvella/support/unique_fd.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>

namespace corvella::audio {

class ReadOnlyFile {
public:
  // Opens `path` for reading; failure is Io with the system's text.
  [[nodiscard]] static std::expected<ReadOnlyFile, AudioError>
  open(const std::filesystem::path& path);

  ReadOnlyFile(ReadOnlyFile&&) noexcept = default;
  ReadOnlyFile& operator=(ReadOnlyFile&&) = delete;

  // The file's size when it was opened.
  [[nodiscard]] std::uint64_t size() const { return size_; }
  // Fills `out` from `offset`; Io on a system failure or when the file ends first.
  [[nodiscard]] std::expected<void, AudioError> read_exact_at(std::uint64_t offset,
                                                              std::span<std::uint8_t> out) const;

private:
  ReadOnlyFile(support::UniqueFd fd, std::uint64_t size) : fd_(std::move(fd)), size_(size) {}

  support::UniqueFd fd_;
  std::uint64_t size_;
};

} // namespace corvella::audio
