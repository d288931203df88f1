// The library folder: the check that the scan and the watcher make on the folder they are given,
// and the one way the catalog's folder changes. The songs' stored paths are written for the
// folder saved in the catalog ("library_path", see app_settings.h): relative to it, or in full
// for a file outside it. So every catalogued song still leads to its file after another folder
// becomes the library folder, the saved folder and the stored paths change together, and paths
// scanned in another folder are written for the saved one until it changes.
#pragma once

#include "corvella/catalog/connection.h"
#include "corvella/catalog/song.h"

#include <expected>
#include <filesystem>
#include <span>
#include <string>

namespace corvella::host {

// Nothing when `path` names an existing folder (links followed), otherwise
// "Library path is not a directory: {}" with the path as text.
[[nodiscard]] std::expected<void, std::string> require_directory(const std::filesystem::path& path);

// Whether two folder paths name the same folder by their text: both made absolute (against the
// working folder) and normal, a trailing separator ignored.
[[nodiscard]] bool same_folder(const std::filesystem::path& a, const std::filesystem::path& b);

// Makes `folder` the library folder on `db`, in one write transaction: when another folder was
// saved, the paths of every song already catalogued are rewritten from it to `folder`; then
// `folder` is saved as "library_path". Both happen or neither. The error is SQLite's text.
// REQUIRES: `db` is initialised and in autocommit mode.
[[nodiscard]] std::expected<void, std::string>
make_library_folder(catalog::Connection& db, const std::filesystem::path& folder);

// Rewrites `entries`, whose paths were written for `scanned`, for the folder saved on `db` when
// that is another folder; leaves them as they are when no folder is saved.
void write_for_saved_folder(catalog::Connection& db, const std::filesystem::path& scanned,
                            std::span<catalog::SongEntry> entries);

} // namespace corvella::host
