// The host's settings in the catalog database: the key/value table `app_settings`, whose row
// "library_path" holds the library folder as text, so the folder survives a restart. The catalog
// reads and writes that row itself (see corvella/catalog/saved_folder.h, where the table, key
// and text form are written once); these are the host's names for it. Paths become text by the
// lossy conversion (invalid UTF-8 becomes U+FFFD) and are read back unchecked.
#pragma once

#include "corvella/catalog/connection.h"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace corvella::host {

// Creates the table when it is missing. The error is SQLite's text.
[[nodiscard]] std::expected<void, std::string> ensure_app_settings_table(catalog::Connection& db);

// Ensures the table, then inserts or replaces the "library_path" row. The error is SQLite's
// text (or the table's).
[[nodiscard]] std::expected<void, std::string>
save_library_path_to_conn(catalog::Connection& db, const std::filesystem::path& folder);

// The folder saved on `db`, or nothing (no row, no table, a failed read).
[[nodiscard]] std::optional<std::filesystem::path> read_library_path(catalog::Connection& db);

// The folder saved in the database at `db_path`, over a connection of its own (catalog schema
// and settings table ensured first, closed before returning). Every failure on the way, like a
// missing row, gives nothing; nothing is reported.
[[nodiscard]] std::optional<std::filesystem::path>
load_persisted_library_path(const std::filesystem::path& db_path);

} // namespace corvella::host
