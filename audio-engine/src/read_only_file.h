// ReadOnlyFile: an open file read at explicit offsets. Owns its descriptor and closes it when
// destroyed; movable, not copyable. Not thread-safe.
//
// Song files come from the host's disk as named, so a name may lead anywhere: opening never
// waits (a FIFO with no writer, a device), and only what reads like a file is kept.
#pragma once

#include "corvella/audio/audio_error.h"
#include "corvella/support/unique_fd.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <vector>

namespace corvella::audio {

// The most the engine reads of one file or one zip entry into memory.
inline constexpr std::uint64_t kMaxReadSize = std::uint64_t{1} << 30;

class ReadOnlyFile {
public:
  // Opens `path` for reading without blocking, links followed. A regular file of at most
  // kMaxReadSize bytes is kept; so is a directory, whose reads then fail with the system's "Is a
  // directory". Any other kind (FIFO, device, socket) is Playback "Not a regular file: {path}"
  // and a larger file Playback "File larger than 1 GiB: {path}", both found before the file is
  // opened; a failure to find or open it is Io with the system's text.
  [[nodiscard]] static std::expected<ReadOnlyFile, AudioError>
  open(const std::filesystem::path& path);

  ReadOnlyFile(ReadOnlyFile&&) noexcept = default;
  ReadOnlyFile& operator=(ReadOnlyFile&&) = delete;

  // The file's size when it was opened.
  [[nodiscard]] std::uint64_t size() const { return size_; }
  // Fills `out` from `offset`; Io on a system failure or when the file ends first.
  [[nodiscard]] std::expected<void, AudioError> read_exact_at(std::uint64_t offset,
                                                              std::span<std::uint8_t> out) const;
  // Reads from the start to the end of the file. More than kMaxReadSize bytes (a file that grew
  // since it was opened) is Playback "File larger than 1 GiB: {path}".
  [[nodiscard]] std::expected<std::vector<std::uint8_t>, AudioError> read_all() const;

private:
  ReadOnlyFile(support::UniqueFd fd, std::uint64_t size, std::filesystem::path path)
      : fd_(std::move(fd)), size_(size), path_(std::move(path)) {}

  support::UniqueFd fd_;
  std::uint64_t size_;
  std::filesystem::path path_; // as the caller named it, for error texts
};

} // namespace corvella::audio
