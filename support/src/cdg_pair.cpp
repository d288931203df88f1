/*
 * Finds the ".cdg" file that pairs with an audio file. find_cdg_pair first swaps the audio path's
 * extension for "cdg" and looks that name up directly. Failing that, it matches case-insensitively
 * against a CdgNames index of the folder. The index is either built on the spot by list_cdg_names
 * or passed in by a caller who keeps it current through add and remove. The index maps each
 * case-folded stem to the sorted, duplicate-free list of ".cdg" names with that stem.
 */
#include "corvella/support/cdg_pair.h"

#include "corvella/support/file_name.h"
#include "corvella/support/unicode_text.h"

#include <algorithm>
#include <sys/stat.h>
#include <system_error>
#include <vector>

namespace corvella::support {
namespace fs = std::filesystem;
namespace {

// Metadata of what `path` names, links followed; nothing when it cannot be read.
std::optional<struct stat> metadata(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    return std::nullopt;
  }
  return info;
}

// The folder part of `audio` with its trailing "/" ("" for a bare name).
std::string folder_prefix(const std::string& audio) {
  const auto slash = audio.rfind('/');
  return slash == std::string::npos ? std::string() : audio.substr(0, slash + 1);
}

// Example: "dir/song.mp3" gives "dir/song.cdg", and a name with no extension, "dir/song", gets the
// dot added first to give the same result. Any kind of entry at that path counts here, while the
// fallback accepts only regular files.
std::optional<fs::path> exact_partner(const std::string& audio) {
  const std::string_view ext = extension_of(file_name_of(audio));
  std::string candidate = ext.empty() ? audio + "." : audio.substr(0, audio.size() - ext.size());
  candidate += "cdg";
  if (!metadata(candidate)) {
    return std::nullopt;
  }
  return fs::path(std::move(candidate));
}

// Step 2 over the folder's names: the smallest partner name that is a regular file.
std::optional<fs::path> case_folded_partner(const std::string& audio, const CdgNames& names) {
  const std::string prefix = folder_prefix(audio);
  // partners_of folds the stem itself and yields names in sorted order, so the first regular file
  // found is the smallest such name.
  for (const std::string& name : names.partners_of(stem_of(file_name_of(audio)))) {
    std::string partner = prefix + name;
    if (const auto info = metadata(partner); info && S_ISREG(info->st_mode)) {
      return fs::path(std::move(partner));
    }
  }
  return std::nullopt;
}

} // namespace

// Example: "Song.CDG" gives "Song". Names shorter than four characters, or with any other ending,
// give nothing.
std::optional<std::string_view> cdg_partner_stem(std::string_view name) {
  constexpr std::string_view kSuffix = ".cdg";
  // Folding never turns a character outside ASCII into "." "c" "d" "g", so the ends must agree.
  if (name.size() < kSuffix.size() ||
      !equal_ignoring_case(name.substr(name.size() - kSuffix.size()), kSuffix)) {
    return std::nullopt;
  }
  return name.substr(0, name.size() - kSuffix.size());
}

void CdgNames::add(std::string_view name) {
  const auto stem = cdg_partner_stem(name);
  if (!stem) {
    return;
  }
  // operator[] creates an empty list for a new stem. lower_bound keeps the list sorted, and the
  // equality check drops exact duplicates. Names that differ only in case are kept side by side.
  std::vector<std::string>& names = by_stem_[case_folded(*stem)];
  const auto at = std::lower_bound(names.begin(), names.end(), name);
  if (at == names.end() || *at != name) {
    names.insert(at, std::string(name));
  }
}

void CdgNames::remove(std::string_view name) {
  const auto stem = cdg_partner_stem(name);
  if (!stem) {
    return;
  }
  const auto found = by_stem_.find(case_folded(*stem));
  if (found == by_stem_.end()) {
    return;
  }
  std::vector<std::string>& names = found->second;
  const auto at = std::lower_bound(names.begin(), names.end(), name);
  if (at != names.end() && *at == name) {
    names.erase(at);
  }
  // Erases the stem once its last name is gone, so the map never holds an empty list.
  if (names.empty()) {
    by_stem_.erase(found);
  }
}

// The span points into the index, so an add or remove on this CdgNames can invalidate it.
std::span<const std::string> CdgNames::partners_of(std::string_view stem) const {
  const auto found = by_stem_.find(case_folded(stem));
  return found == by_stem_.end() ? std::span<const std::string>() : found->second;
}

CdgNames list_cdg_names(const fs::path& folder) {
  CdgNames names;
  std::error_code ec;
  // An empty folder means the current directory. An error while opening or stepping ends the
  // listing quietly and keeps the names gathered so far. Entries not ending in ".cdg" are skipped
  // by add.
  for (fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec), end;
       !ec && it != end; it.increment(ec)) {
    names.add(file_name_of(it->path().native()));
  }
  return names;
}

std::optional<fs::path> find_cdg_pair(const fs::path& audio) {
  if (auto exact = exact_partner(audio.native())) {
    return exact;
  }
  // Without a supplied index, the folder is listed again on every call that misses the exact name.
  return case_folded_partner(audio.native(),
                             list_cdg_names(fs::path(folder_prefix(audio.native()))));
}

std::optional<fs::path> find_cdg_pair(const fs::path& audio, const CdgNames& folder_names) {
  if (auto exact = exact_partner(audio.native())) {
    return exact;
  }
  return case_folded_partner(audio.native(), folder_names);
}

} // namespace corvella::support
