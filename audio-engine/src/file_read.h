// Reading a whole song file (or its CD+G partner) into memory.
#pragma once

#include "corvella/audio/audio_error.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <vector>

namespace corvella::audio {

// Reads the file at `path` to its end without ever waiting on what it names. An open or read
// failure (a missing file, no access, a directory) is Io with the system's error text; a FIFO,
// device or socket is Playback "Not a regular file: {path}"; more than 1 GiB is Playback
// "File larger than 1 GiB: {path}". Nothing stays open afterwards.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, AudioError>
read_whole_file(const std::filesystem::path& path);

} // namespace corvella::audio
