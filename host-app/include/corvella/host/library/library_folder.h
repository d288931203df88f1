// The library folder: the check that the scan and the watcher make on the folder they are given.
// The folder saved in the catalog, the paths written for it and its change are the catalog's
// (see corvella/catalog/saved_folder.h and folder_change.h); the host runs a change's two steps
// in a library job (see library_turn.h), and makes the folder its current one between them.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace corvella::host {

// The folder `path` names, resolved (see catalog::resolved_folder), when it is an existing folder
// (links followed); otherwise "Library path is not a directory: {}" with the path as text.
[[nodiscard]] std::expected<std::filesystem::path, std::string>
require_directory(const std::filesystem::path& path);

} // namespace corvella::host
