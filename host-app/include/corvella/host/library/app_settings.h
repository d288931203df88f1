// The host's own key/value table `app_settings` in the catalog database. Two keys are used:
// "library_path", the library folder as text, so the folder survives a restart, and
// "library_paths_moving", there while the songs' stored paths move to the library folder (see
// library_folder.h), so that a move cut short is finished by the next one. Paths become
// text by the lossy conversion (invalid UTF-8 becomes U+FFFD) and are read back unchecked.
#pragma once

#include "corvella/catalog/connection.h"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace corvella::host {

inline constexpr const char* kLibraryPathKey = "library_path";
inline constexpr const char* kPathsMovingKey = "library_paths_moving";

// Creates the table when it is missing. The error is SQLite's text.
[[nodiscard]] std::expected<void, std::string> ensure_app_settings_table(catalog::Connection& db);

// Ensures the table, then inserts or replaces the "library_path" row. The error is SQLite's
// text (or the table's).
[[nodiscard]] std::expected<void, std::string>
save_library_path_to_conn(catalog::Connection& db, const std::filesystem::path& folder);

// Writes "library_paths_moving" (`moving`) or deletes it. The error is SQLite's text.
[[nodiscard]] std::expected<void, std::string> save_paths_moving(catalog::Connection& db,
                                                                 bool moving);

// Whether "library_paths_moving" is there on `db` (a failed read counts as there).
[[nodiscard]] bool read_paths_moving(catalog::Connection& db);

// The folder saved on `db`, or nothing (no row, no table, a failed read).
[[nodiscard]] std::optional<std::filesystem::path> read_library_path(catalog::Connection& db);

// The folder saved in the database at `db_path`, over a connection of its own (catalog schema
// and settings table ensured first, closed before returning). Every failure on the way, like a
// missing row, gives nothing; nothing is reported.
[[nodiscard]] std::optional<std::filesystem::path>
load_persisted_library_path(const std::filesystem::path& db_path);

} // namespace corvella::host
