// Splitting a file name into stem and extension, and the letter-case rules of the audio engine.
// Pure functions, safe from any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace corvella::audio {

struct FileNameParts {
  std::string stem;                     // the final component without its extension
  std::optional<std::string> extension; // after the last "."; none without one
};

// Splits the final path component. A name without "." or whose only "." is its first
// character has no extension (".mp3" is a stem); ".." has neither.
[[nodiscard]] FileNameParts split_file_name(const std::filesystem::path& path);

// Full Unicode lower-casing of UTF-8 text (root locale); ill-formed input is lowered as ASCII.
[[nodiscard]] std::string lower_text(std::string_view text);

// True when two file names are equal ignoring letter case (Unicode case folding for
// well-formed UTF-8, ASCII otherwise).
[[nodiscard]] bool equal_ignoring_case(std::string_view a, std::string_view b);

} // namespace corvella::audio
