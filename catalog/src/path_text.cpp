/*
 * Turns paths into catalog text by passing their native bytes through support::utf8_lossy; the
 * extension is taken from the file name alone, so dots in folder names never count.
 */
#include "path_text.h"

#include "corvella/support/file_name.h"
#include "corvella/support/utf8.h"

namespace corvella::catalog::detail {

std::string path_text(const std::filesystem::path& path) {
  return support::utf8_lossy(path.native());
}

std::string file_name_text(const std::filesystem::path& path) {
  return support::utf8_lossy(support::file_name_of(path.native()));
}

std::string lower_extension(const std::filesystem::path& path) {
  const std::string_view ext = support::extension_of(support::file_name_of(path.native()));
  // An ill-formed extension gives empty, which song_format does not accept, so such a file gets no
  // format.
  if (!support::is_valid_utf8(ext)) {
    return {};
  }
  std::string lower(ext);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return lower;
}

} // namespace corvella::catalog::detail
