// The pieces of a path's text, split at its last "/" and its last ".", without building
// std::filesystem::path objects (a library scan does this for every file, and each path object
// splits and allocates its components). The views point into the argument. Pure functions.
#pragma once

#include <string_view>

namespace corvella::support {

// The path's last component (what follows its last "/"; empty after a trailing "/").
[[nodiscard]] std::string_view file_name_of(std::string_view path);

// The folder part of `path` (what precedes its last "/"; empty when there is none).
[[nodiscard]] std::string_view folder_of(std::string_view path);

// The bytes after the name's last "."; empty when there is none or the only "." starts the name
// (".mp3" has no extension), and for "." and "..".
[[nodiscard]] std::string_view extension_of(std::string_view file_name);

// The name without its last extension, as std::filesystem::path::stem gives it.
[[nodiscard]] std::string_view stem_of(std::string_view file_name);

} // namespace corvella::support
