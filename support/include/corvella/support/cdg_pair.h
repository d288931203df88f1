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
// Safe from any thread; reads metadata and, for step 2, the folder's listing only (or the names
// a caller already knows, kept in a `CdgNames`, so that a folder of N songs costs one listing, not
// one per song).
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace corvella::support {

// The stem a CD+G name is a partner of: `name` without its ".cdg" in any letter case; nothing
// for another name.
[[nodiscard]] std::optional<std::string_view> cdg_partner_stem(std::string_view name);

// The names in one folder that end in ".cdg" in any letter case, found by the stem they are a
// partner of (step 2's name test as one look-up). A plain value; not for two threads at once.
class CdgNames {
public:
  // Adds `name` (a file name without folder) when it ends in ".cdg" in any letter case, once.
  void add(std::string_view name);
  // Removes `name` when it was added.
  void remove(std::string_view name);
  // The names that equal "<stem>.cdg" ignoring letter case, smallest in byte order first.
  [[nodiscard]] std::span<const std::string> partners_of(std::string_view stem) const;

private:
  std::unordered_map<std::string, std::vector<std::string>> by_stem_; // folded stem -> sorted names
};

// The CD+G names in `folder`'s listing; none when it cannot be listed.
[[nodiscard]] CdgNames list_cdg_names(const std::filesystem::path& folder);

// Finds the partner of `audio`, listing its folder when step 2 is needed.
[[nodiscard]] std::optional<std::filesystem::path>
find_cdg_pair(const std::filesystem::path& audio);

// Finds the partner of `audio` when the CD+G names of its folder are already known (a library walk
// or the folder watcher keeps them), so the folder is not listed again.
[[nodiscard]] std::optional<std::filesystem::path> find_cdg_pair(const std::filesystem::path& audio,
                                                                 const CdgNames& folder_names);

} // namespace corvella::support
