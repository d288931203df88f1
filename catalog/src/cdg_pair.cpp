/*
 * Finds the CDG file paired with an audio file: first the audio path with its extension replaced
 * by "cdg", then any folder name equal to the audio stem plus ".cdg", ignoring case. The folder's
 * names come from a listing or from the caller. Among the case-folded matches, the smallest name
 * that is a regular file wins, so listing order never changes the result.
 */
#include "corvella/catalog/cdg_pair.h"

#include "unicode_text.h"

#include <algorithm>
#include <system_error>
#include <vector>

namespace corvella::catalog {
namespace fs = std::filesystem;
namespace {

// Any candidate whose status can be read is accepted, whatever its type, whereas the case-folded
// step below accepts only regular files.
std::optional<fs::path> exact_partner(const fs::path& audio) {
  fs::path candidate = audio;
  candidate.replace_extension("cdg");
  std::error_code ec;
  (void)fs::status(candidate, ec);
  if (ec) {
    return std::nullopt;
  }
  return candidate;
}

// Step 2 over the folder's names: the smallest partner name that is a regular file.
std::optional<fs::path> case_folded_partner(const fs::path& audio,
                                            std::span<const std::string> names) {
  const std::string stem = audio.stem().native();
  std::vector<const std::string*> matches;
  for (const std::string& name : names) {
    if (is_cdg_partner_name(stem, name)) {
      matches.push_back(&name);
    }
  }
  std::sort(matches.begin(), matches.end(),
            [](const std::string* a, const std::string* b) { return *a < *b; });
  // Trying the names in sorted order makes the smallest match win; a match that is not a regular
  // file, or cannot be examined, passes the turn to the next one.
  for (const std::string* name : matches) {
    fs::path partner = audio.parent_path() / *name;
    std::error_code ec;
    if (fs::is_regular_file(partner, ec)) {
      return partner;
    }
  }
  return std::nullopt;
}

} // namespace

bool is_cdg_partner_name(std::string_view stem, std::string_view name) {
  constexpr std::string_view kSuffix = ".cdg";
  // Folding never turns a character outside ASCII into "." "c" "d" "g", so the ends must agree.
  if (name.size() < kSuffix.size() ||
      !detail::equal_ignoring_case(name.substr(name.size() - kSuffix.size()), kSuffix)) {
    return false;
  }
  return detail::equal_ignoring_case(name.substr(0, name.size() - kSuffix.size()), stem);
}

std::optional<fs::path> find_cdg_pair(const fs::path& audio) {
  if (auto exact = exact_partner(audio)) {
    return exact;
  }
  // A bare file name has no parent path, so its folder is the working directory.
  const fs::path folder = audio.has_parent_path() ? audio.parent_path() : fs::path(".");
  std::vector<std::string> names;
  std::error_code ec;
  // A listing that fails to open, or fails part-way, keeps the names gathered so far, and only
  // those are searched.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    names.push_back(it->path().filename().native());
  }
  return case_folded_partner(audio, names);
}

// The caller's names are searched in place of a folder listing, after the exact path has been
// tried.
std::optional<fs::path> find_cdg_pair(const fs::path& audio,
                                      std::span<const std::string> folder_cdg_names) {
  if (auto exact = exact_partner(audio)) {
    return exact;
  }
  return case_folded_partner(audio, folder_cdg_names);
}

} // namespace corvella::catalog
