// Bulk import of scanned files into the catalog.
//
// Borrows the caller's initialised connection, which must be in autocommit mode. Not to be
// called on one connection from two threads; imports on different connections are serialised
// by SQLite's locking (a writer waits up to its busy timeout).
#pragma once

#include "corvella/catalog/catalog_error.h"
#include "corvella/catalog/connection.h"
#include "corvella/catalog/song.h"

#include <expected>
#include <span>

namespace corvella::catalog {

// Upserts every entry by `filepath` in one transaction (a known file keeps its id, group,
// default flag, play count and date added; a new one starts in no group as a default), rebuilds
// the full-text index, then regroups the whole table in a second transaction: songs with
// exactly equal artist and non-empty title form a group with the smallest id as group id, its
// `song_versions` rows are replaced by one row per member, and its default is chosen from the
// manufacturer ranking. A failure rolls back the transaction it happened in.
[[nodiscard]] std::expected<void, CatalogError>
insert_songs_batch(Connection& db, std::span<const SongEntry> entries);

} // namespace corvella::catalog
