/*
 * Looks for the CD+G file beside an audio file: first an entry with the exact name, which costs
 * one stat, and only then a listing of the folder for a regular file that matches ignoring case.
 */
#include "sibling_cdg.h"

#include "file_name_parts.h"

#include <string>
#include <sys/stat.h>
#include <system_error>

namespace corvella::audio {
namespace {

// stat follows links, so a link to nothing counts as no entry.
bool entry_exists(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

// The regular file in `folder` named `wanted` ignoring case, smallest name first.
std::optional<std::string> find_ignoring_case(const std::filesystem::path& folder,
                                              const std::string& wanted) {
  std::error_code ec;
  // A bare file name has an empty parent, which means the current folder.
  std::filesystem::directory_iterator it(folder.empty() ? "." : folder, ec);
  if (ec) {
    return std::nullopt;
  }
  std::optional<std::string> best;
  for (const std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) {
      break;
    }
    const std::string name = it->path().filename().string();
    // Names are compared before the costlier kind check, and only a smaller name can replace the
    // best one so far.
    if (!equal_ignoring_case(name, wanted) || (best && name >= *best)) {
      continue;
    }
    std::error_code kind_ec;
    if (std::filesystem::is_regular_file(it->path(), kind_ec)) {
      best = name;
    }
  }
  return best;
}

} // namespace

std::optional<std::filesystem::path> find_sibling_cdg(const std::filesystem::path& audio_path) {
  const std::string wanted = split_file_name(audio_path).stem + ".cdg";
  const std::filesystem::path folder = audio_path.parent_path();
  std::filesystem::path exact = folder / wanted;
  if (entry_exists(exact)) {
    return exact;
  }
  if (auto other = find_ignoring_case(folder, wanted)) {
    return folder / *other;
  }
  return std::nullopt;
}

} // namespace corvella::audio
