// The CD+G partner of an MP3 file: the graphics file that belongs to a karaoke track. The
// catalog's scan and the audio engine's load both find it here, so they always agree.
//
// The rule:
//   1. The candidate is the audio file's path with its extension replaced by "cdg" (same folder,
//      same stem). It is the partner when its metadata can be read (links followed), whatever
//      kind of entry it is.
//   2. Karaoke libraries come from file systems that ignore letter case, where "Song.mp3" finds
//      "SONG.CDG". So when the exact name is missing, the partner is a regular file (links
//      followed) in the same folder whose name equals "<stem>.cdg" under Unicode case folding.
//      When several do, the smallest name in byte order wins, so the choice does not depend on
//      the order of the listing.
// Safe from any thread; reads metadata and, for step 2, the folder's listing only.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace corvella::support {

// True when `name` equals "<stem>.cdg" ignoring letter case (step 2's name test).
[[nodiscard]] bool is_cdg_partner_name(std::string_view stem, std::string_view name);

// Finds the partner of `audio`, listing its folder when step 2 is needed.
[[nodiscard]] std::optional<std::filesystem::path>
find_cdg_pair(const std::filesystem::path& audio);

// Finds the partner of `audio` when the names in its folder that end in ".cdg" in any letter case
// are already known (a library walk collects them), so the folder is not listed again.
[[nodiscard]] std::optional<std::filesystem::path>
find_cdg_pair(const std::filesystem::path& audio, std::span<const std::string> folder_cdg_names);

} // namespace corvella::support
