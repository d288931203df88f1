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
std::optional<fs::path> case_folded_partner(const std::string& audio,
                                            std::span<const std::string> names) {
  const std::string_view stem = stem_of(file_name_of(audio));
  std::vector<const std::string*> matches;
  for (const std::string& name : names) {
    if (is_cdg_partner_name(stem, name)) {
      matches.push_back(&name);
    }
  }
  std::sort(matches.begin(), matches.end(),
            [](const std::string* a, const std::string* b) { return *a < *b; });
  const std::string prefix = folder_prefix(audio);
  for (const std::string* name : matches) {
    std::string partner = prefix + *name;
    if (const auto info = metadata(partner); info && S_ISREG(info->st_mode)) {
      return fs::path(std::move(partner));
    }
  }
  return std::nullopt;
}

} // namespace

bool is_cdg_partner_name(std::string_view stem, std::string_view name) {
  constexpr std::string_view kSuffix = ".cdg";
  // Folding never turns a character outside ASCII into "." "c" "d" "g", so the ends must agree.
  if (name.size() < kSuffix.size() ||
      !equal_ignoring_case(name.substr(name.size() - kSuffix.size()), kSuffix)) {
    return false;
  }
  return equal_ignoring_case(name.substr(0, name.size() - kSuffix.size()), stem);
}

std::optional<fs::path> find_cdg_pair(const fs::path& audio) {
  if (auto exact = exact_partner(audio.native())) {
    return exact;
  }
  const std::string prefix = folder_prefix(audio.native());
  const fs::path folder = prefix.empty() ? fs::path(".") : fs::path(prefix);
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    names.emplace_back(file_name_of(it->path().native()));
  }
  return case_folded_partner(audio.native(), names);
}

std::optional<fs::path> find_cdg_pair(const fs::path& audio,
                                      std::span<const std::string> folder_cdg_names) {
  if (auto exact = exact_partner(audio.native())) {
    return exact;
  }
  return case_folded_partner(audio.native(), folder_cdg_names);
}

} // namespace corvella::support
