// The one rule by which the host opens the catalog database: read-write, created when missing,
// URI file names, no SQLite connection mutex, extended result codes and a busy timeout of
// 5,000 ms. Each user then runs `catalog::init_database` (and, where it reads or writes
// settings, `ensure_app_settings_table`) before anything else, and closes the connection when
// its job is done. A connection belongs to one thread at a time.
#pragma once

#include "corvella/catalog/connection.h"

#include <expected>
#include <filesystem>
#include <string>

namespace corvella::host {

// Opens the database at `db_path`. The error is SQLite's own text, unchanged.
[[nodiscard]] std::expected<catalog::Connection, std::string>
open_catalog_connection(const std::filesystem::path& db_path);

} // namespace corvella::host
