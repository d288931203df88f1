// Paths as text for the catalog: UTF-8 with every ill-formed part replaced by U+FFFD, and the
// extension as the catalog's tables know it. Pure functions, safe from any thread.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace corvella::catalog::detail {

// The whole path as text.
[[nodiscard]] std::string path_text(const std::filesystem::path& path);

// The last component as text; empty when the path has none.
[[nodiscard]] std::string file_name_text(const std::filesystem::path& path);

// The extension lower-cased in ASCII; empty when there is none or when it is not valid UTF-8.
// The catalog's extension tables are ASCII and no other character lower-cases into one of their
// letters, so a full Unicode lower-casing would accept no other names.
[[nodiscard]] std::string lower_extension(const std::filesystem::path& path);

} // namespace corvella::catalog::detail
