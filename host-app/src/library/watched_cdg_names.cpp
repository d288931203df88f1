/*
 * Keeps two caches. One holds each folder's CD+G names; the other holds, by folder and folded
 * stem, the songs imported without a CD+G partner. When a CD+G file arrives, the unpaired songs of
 * its stem are handed back, once, for pairing. Removals and missed folders clear the entries they
 * affect.
 */
#include "corvella/host/library/watched_cdg_names.h"

#include "corvella/support/file_name.h"
#include "corvella/support/unicode_text.h"

#include <algorithm>
#include <optional>
#include <system_error>

namespace corvella::host {

namespace {

namespace fs = std::filesystem;

std::string folder_text(const fs::path& file) {
  return std::string(support::folder_of(file.native()));
}

// The stem a CD+G name is a partner of, folded; nothing for another name.
std::optional<std::string> folded_cdg_stem(std::string_view name) {
  const auto stem = support::cdg_partner_stem(name);
  return stem ? std::optional(support::case_folded(*stem)) : std::nullopt;
}

// Erases the entries of `map` for `folder` and the folders below it.
template <class Map> void erase_below(Map& map, const std::string& folder) {
  // Keys under the folder are contiguous in the ordered map. For "/a/b" this erases "/a/b" and
  // every "/a/b/..." key, but not "/a/bc".
  const std::string below = folder + "/";
  map.erase(folder);
  auto first = map.lower_bound(below);
  auto last = first;
  while (last != map.end() && last->first.starts_with(below)) {
    ++last;
  }
  map.erase(first, last);
}

} // namespace

// A folder is listed once. Every call also looks on disk for the song's "<stem>.CDG" and adds it
// to the cached list if found.
const support::CdgNames& WatchedCdgNames::for_song(const fs::path& song) {
  const std::string folder = folder_text(song);
  auto found = names_.find(folder);
  if (found == names_.end()) {
    found = names_.emplace(folder, support::list_cdg_names(fs::path(folder))).first;
  }
  const std::string_view name = support::file_name_of(song.native());
  const std::string upper = std::string(support::stem_of(name)) + ".CDG";
  std::error_code ec;
  if (fs::is_regular_file(fs::path(folder) / upper, ec)) {
    found->second.add(upper);
  }
  return found->second;
}

// The song is erased first, so re-importing it never duplicates it. A paired import leaves the
// stem entry only if other songs still wait under it.
void WatchedCdgNames::imported(const fs::path& mp3, bool paired) {
  const std::string stem =
      support::case_folded(support::stem_of(support::file_name_of(mp3.native())));
  auto& by_stem = unpaired_[folder_text(mp3)];
  std::vector<fs::path>& songs = by_stem[stem];
  std::erase(songs, mp3);
  if (!paired) {
    songs.push_back(mp3);
  } else if (songs.empty()) {
    by_stem.erase(stem);
  }
}

std::vector<fs::path> WatchedCdgNames::arrived(const fs::path& file) {
  const std::string_view name = support::file_name_of(file.native());
  // Names that are not a CD+G partner have no stem and pair nothing.
  const auto stem = folded_cdg_stem(name);
  if (!stem) {
    return {};
  }
  const std::string folder = folder_text(file);
  // Only folders already listed are updated; others are listed fresh by the next for_song.
  if (const auto known = names_.find(folder); known != names_.end()) {
    known->second.add(name);
  }
  const auto in_folder = unpaired_.find(folder);
  if (in_folder == unpaired_.end()) {
    return {};
  }
  const auto songs = in_folder->second.find(*stem);
  if (songs == in_folder->second.end()) {
    return {};
  }
  // Moving the songs out and erasing the stem hands each song back only once.
  std::vector<fs::path> pairs = std::move(songs->second);
  in_folder->second.erase(songs);
  return pairs;
}

// An emptied stem entry is left in place; a later arrived finds it and returns nothing.
void WatchedCdgNames::removed(const fs::path& path) {
  const std::string folder = folder_text(path);
  const std::string_view name = support::file_name_of(path.native());
  if (const auto known = names_.find(folder); known != names_.end()) {
    known->second.remove(name);
  }
  if (const auto in_folder = unpaired_.find(folder); in_folder != unpaired_.end()) {
    const std::string stem = support::case_folded(support::stem_of(name));
    if (const auto songs = in_folder->second.find(stem); songs != in_folder->second.end()) {
      std::erase(songs->second, path);
    }
  }
  // When it was a folder, nothing below it is there any more.
  erase_below(names_, path.native());
  erase_below(unpaired_, path.native());
}

// Only cached names are dropped, so the next for_song lists the folder again; unpaired songs are
// kept.
void WatchedCdgNames::missed(const fs::path& folder) {
  erase_below(names_, folder.native());
}

} // namespace corvella::host
