// Paths as text for the catalog: UTF-8 with every ill-formed part replaced by U+FFFD.
// Pure functions, safe from any thread.
#pragma once

#include <filesystem>
#include <string>

namespace corvella::catalog::detail {

// The whole path as text.
[[nodiscard]] std::string path_text(const std::filesystem::path& path);

// The last component as text; empty when the path has none.
[[nodiscard]] std::string file_name_text(const std::filesystem::path& path);

// The text after the file name's last "." (none for a name like ".mp3"), lower-cased in ASCII;
// empty when there is none or when it is not valid UTF-8. The catalog's extension tables are
// ASCII, so a full Unicode lower-casing would accept no other names.
[[nodiscard]] std::string lower_extension(const std::filesystem::path& path);

} // namespace corvella::catalog::detail
