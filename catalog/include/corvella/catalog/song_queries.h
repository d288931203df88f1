// Single-table queries on `songs`.
//
// Each call borrows the caller's initialised connection and binds its arguments by position to a
// statement the connection keeps (prepared at its first use there, see `Connection::cached`),
// which every call, even one that fails, leaves reset with nothing bound. List queries follow the
// catalog's reading rules: a row whose columns do not read as a Song is left out, and an error
// while stepping ends the list quietly. Failures to prepare, bind or run are Database errors.
#pragma once

#include "corvella/catalog/catalog_error.h"
#include "corvella/catalog/connection.h"
#include "corvella/catalog/song.h"

#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

namespace corvella::catalog {

// The song with this id, or nothing when no row of that id reads as a song.
[[nodiscard]] std::expected<std::optional<Song>, CatalogError> get_song_by_id(Connection& db,
                                                                              std::int64_t id);

// The number of rows in `songs`, unreadable ones included.
[[nodiscard]] std::expected<std::int64_t, CatalogError> get_song_count(Connection& db);

// The songs of a version group: the default version first, then the others by ascending id.
// Group 0 lists every song that belongs to no group.
[[nodiscard]] std::expected<std::vector<Song>, CatalogError>
get_song_versions(Connection& db, std::int64_t version_group_id);

// Adds 1 to the song's play count; an unknown id changes nothing and succeeds.
[[nodiscard]] std::expected<void, CatalogError> increment_play_count(Connection& db,
                                                                     std::int64_t id);

// All songs ordered by artist, then title (binary collation). Limit and offset reach SQLite
// unchanged: a negative limit is no limit, a negative offset counts as 0.
[[nodiscard]] std::expected<std::vector<Song>, CatalogError>
get_all_songs_paginated(Connection& db, std::int64_t limit, std::int64_t offset);

} // namespace corvella::catalog
