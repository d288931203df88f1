// Paths as text for the catalog: UTF-8 with every ill-formed part replaced by U+FFFD, and the
// pieces of a file name taken from the path's bytes without building new path objects (a scan
// does this for every file, and each std::filesystem::path splits and allocates its components).
// Pure functions, safe from any thread.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace corvella::catalog::detail {

// The whole path as text.
[[nodiscard]] std::string path_text(const std::filesystem::path& path);

// The path's last component (what follows its last "/"; empty after a trailing "/").
[[nodiscard]] std::string_view file_name_of(std::string_view path);

// The folder part of `path` (what precedes its last "/"; empty when there is none).
[[nodiscard]] std::string_view folder_of(std::string_view path);

// The bytes after the name's last "."; empty when there is none or the only "." starts the name
// (".mp3" has no extension), and for "." and "..".
[[nodiscard]] std::string_view extension_of(std::string_view file_name);

// The name without its last extension, as std::filesystem::path::stem gives it.
[[nodiscard]] std::string_view stem_of(std::string_view file_name);

// The last component as text; empty when the path has none.
[[nodiscard]] std::string file_name_text(const std::filesystem::path& path);

// The extension lower-cased in ASCII; empty when there is none or when it is not valid UTF-8.
// The catalog's extension tables are ASCII and no other character lower-cases into one of their
// letters, so a full Unicode lower-casing would accept no other names.
[[nodiscard]] std::string lower_extension(const std::filesystem::path& path);

} // namespace corvella::catalog::detail
