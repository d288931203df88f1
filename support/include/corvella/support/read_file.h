// Reading a whole file into memory, with the operating system's error on failure. Nothing stays
// open afterwards. Safe from any thread.
#pragma once

#include "corvella/support/message_format.h"

#include <cstdint>
#include <expected>
#include <filesystem>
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

// Reads the file at `path` to its end. Opening fails for a missing file or one without access;
// reading fails for a directory.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, FileReadError>
read_whole_file(const std::filesystem::path& path);

} // namespace corvella::support
