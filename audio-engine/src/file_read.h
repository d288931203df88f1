// Reading a whole file into memory, with the operating system's error as an audio Io error.
#pragma once

#include "corvella/audio/audio_error.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <vector>

namespace corvella::audio {

// Reads the file at `path` to its end. An open or read failure (a missing file, no access,
// a directory) is Io with the system's error text. Nothing stays open afterwards.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, AudioError>
read_whole_file(const std::filesystem::path& path);

} // namespace corvella::audio
