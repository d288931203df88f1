// Finding the CD+G file that belongs beside a loose MP3 file.
#pragma once

#include <filesystem>
#include <optional>

namespace corvella::audio {

// The partner of `audio_path` (Song.mp3): Song.cdg in the same folder when the file system has
// an entry of that exact name (whatever kind of entry it is). Otherwise a regular file in the
// same folder whose name equals Song.cdg ignoring letter case (the smallest name by bytes when
// several do), because song folders are often copied from case-insensitive file systems.
// None when neither exists or the folder cannot be listed.
[[nodiscard]] std::optional<std::filesystem::path>
find_sibling_cdg(const std::filesystem::path& audio_path);

} // namespace corvella::audio
