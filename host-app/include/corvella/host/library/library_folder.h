// The check that the scan and the watcher make on the folder they are given.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace corvella::host {

// Nothing when `path` names an existing folder (links followed), otherwise
// "Library path is not a directory: {}" with the path as text.
[[nodiscard]] std::expected<void, std::string> require_directory(const std::filesystem::path& path);

} // namespace corvella::host
