// Reading a whole file, or an open descriptor to its end, into memory, with the operating
// system's error on failure. `read_whole_file` leaves nothing open. Safe from any thread.
#pragma once

#include "corvella/support/message_format.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <limits>
#include <string>
#include <system_error>
#include <vector>

namespace corvella::support {

struct FileReadError {
  enum class Step { Open, Read };
  Step step = Step::Open;
  std::filesystem::path path;
  std::error_code code; // the operating system's error

  // "cannot open {path}: {system text}" or "cannot read {path}: {system text}".
  [[nodiscard]] std::string message() const;

  friend bool operator==(const FileReadError&, const FileReadError&) = default;
};

// Why reading a descriptor to its end failed.
struct FdReadError {
  enum class Kind { System, TooLarge };
  Kind kind = Kind::System;
  std::error_code code; // the operating system's error; empty for TooLarge

  friend bool operator==(const FdReadError&, const FdReadError&) = default;
};

// Where `read_fd_to_end` reads: with read(2) from the descriptor's position on, or with
// pread(2) from offset 0, which leaves the position as it is.
enum class ReadFrom { Position, Start };

// Reads `fd` to its end, in 64 KiB reads retried when interrupted. More than `max_bytes` bytes is
// TooLarge (found by reading one byte beyond them, never more); a failing read is System.
// Reserves a regular file's size (at most `max_bytes`) up front. REQUIRES: `fd` is open.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, FdReadError>
read_fd_to_end(int fd, ReadFrom from,
               std::uint64_t max_bytes = std::numeric_limits<std::uint64_t>::max());

// Reads the file at `path` to its end. Opening fails for a missing file or one without access;
// reading fails for a directory.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, FileReadError>
read_whole_file(const std::filesystem::path& path);

} // namespace corvella::support
