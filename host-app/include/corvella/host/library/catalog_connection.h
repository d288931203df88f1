// Folder library/: the song catalog and the library folder as the host uses them: this opening
// rule, the settings table, the stored break-music playlist, song paths and song files, and the
// change handler of the library folder's watcher with the events it sends. Above state/, beside
// audio/.
//
// The one rule by which the host opens the catalog database: read-write, created when missing,
// URI file names, no SQLite connection mutex, extended result codes and a busy timeout of
// 5,000 ms (catalog::ConnectionOptions' default; a test of a retry passes a shorter one). Each
// user then runs `catalog::init_database` (and, where it reads or writes settings,
// `ensure_app_settings_table`) before anything else, and closes the connection when its job is
// done. A connection belongs to one thread at a time.
#pragma once

#include "corvella/catalog/connection.h"
#include "corvella/host/state/db_state.h"

#include <expected>
#include <filesystem>
#include <functional>
#include <string>

namespace corvella::host {

// Opens the database at `db_path`. The error is SQLite's own text, unchanged.
[[nodiscard]] std::expected<catalog::Connection, std::string>
open_catalog_connection(const std::filesystem::path& db_path,
                        const catalog::ConnectionOptions& options = {});

// Opens the database at `db_path` and runs `catalog::init_database` on it. The error is SQLite's
// text when the open fails, otherwise the catalog's text; a connection that failed its schema is
// closed before returning.
[[nodiscard]] std::expected<catalog::Connection, std::string>
open_initialized_catalog(const std::filesystem::path& db_path,
                         const catalog::ConnectionOptions& options = {});

// The shared connection of the locked `db`: on first use opened on `db.db_path`, brought up to
// the catalog schema and given the settings table, and only then stored. A failed attempt stores
// nothing, so the next call tries again; the error is SQLite's text for the open, otherwise the
// catalog's or the settings table's text. When the catalog file was removed or replaced since
// the connection was opened, the stored connection is closed and one is opened on the file now
// at `db.db_path` (a new, empty catalog when none is there), so the host never goes on with a
// removed file while other connections (a scan, the watcher) write the new one. The connection
// is valid while the caller holds the `DbState` lock.
[[nodiscard]] std::expected<std::reference_wrapper<catalog::Connection>, std::string>
get_conn(DbState& db);

// Copies every change the write-ahead log holds into the database file at `db_path` and empties
// the log ("PRAGMA wal_checkpoint(TRUNCATE)"), over a connection of its own, so that the file
// alone holds the whole catalog; at a clean exit, while other connections may still be open. It
// waits for nobody, so that quitting never waits on another writer: when one holds the catalog
// (another program, or an import still running), it fails at once and the log keeps the changes,
// which the next start takes in. A missing file is not made. Fails with SQLite's text, or when
// the log was busy.
[[nodiscard]] std::expected<void, std::string>
checkpoint_catalog(const std::filesystem::path& db_path);

} // namespace corvella::host
