// Bulk import of scanned files into the catalog.
//
// Borrows the caller's initialised connection, which must be in autocommit mode. Not to be
// called on one connection from two threads. Imports and other writers on different connections
// take turns: a write transaction of an import commits once it has worked 200 ms while a writer
// of this process waits for the lock, or after 1 s at the latest (well within the busy timeout
// of writers in other processes), and between two of them the import lets the writers waiting
// for the lock go first.
#pragma once

#include "corvella/catalog/catalog_error.h"
#include "corvella/catalog/connection.h"
#include "corvella/catalog/song.h"

#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <span>

namespace corvella::catalog {

// From this many entries on, an import is a bulk import: its rows are written with the
// connection's triggers off and the import writes their full-text entries itself, which costs
// less than the triggers do. Smaller imports keep the index up to date through the triggers.
// Either way every transaction leaves the index in step with the rows, so whatever an import
// committed before it stopped (or the process died) is found by search. A bulk import at least
// as large as the catalog builds the indexes on artist, title and path once after its rows
// rather than row by row (see deferred_indexes.h), and works with a larger page cache.
inline constexpr std::size_t kBulkImportEntries = 1000;

// The page cache of the connection during a bulk import, in KiB (SQLite's default is 2000).
inline constexpr int kBulkImportCacheKiB = 65536;

// Ends every short transaction of this process's long writes (imports, regroups, rewrites of the
// stored paths) after at most `steps` steps (entries, or rows); 0, the default, leaves their
// length to time alone. For tests that need a small import to commit in several transactions.
void limit_transaction_steps(std::size_t steps);

// Calls `hook` after each commit of this process's long writes, outside any transaction (an
// empty one, the default, calls nothing). For tests that look at the catalog between two
// transactions of a long write, such as a forked writer that stops itself there. Set it before
// the writes start.
void call_after_each_transaction(std::function<void()> hook);

// Upserts every entry by `filepath` (a known file keeps its id, group, default flag, play count
// and date added; a new one starts in no group as a default), then regroups the version groups
// of the imported rows, as they were before the import and as they are after it: songs with
// exactly equal artist and non-empty title form a group with the smallest id as group id, its
// `song_versions` rows are replaced by one row per member, and its default is chosen from the
// manufacturer ranking. Other groups are not touched, so they keep a default set by hand.
// Apart from defaults set by hand, the result is the same as regrouping the whole table.
//
// A small import (a one-file import of the folder watcher) is one write transaction, upserts
// and regrouping; a bulk import upserts, then regroups, in short transactions. A failure rolls
// back the transaction it happened in and ends the import with its error; earlier transactions
// stay committed, so a failure among a small import's upserts keeps the catalog as it was. A
// regroup that fails after its rows were written is rolled back alone, and what it owes is kept
// in the catalog: every later import, of any size (even an empty one), pays it, once (see
// owed_regroups.h). When upserts fail after some of them were committed, those rows are
// regrouped all the same.
[[nodiscard]] std::expected<void, CatalogError>
insert_songs_batch(Connection& db, std::span<const SongEntry> entries);

// What an import writes when no library folder is saved (see saved_folder.h): the paths as
// scanned, or the scanned folder saved as the library folder with its first rows (a scan's
// import).
enum class WhenNoneSaved { WriteAsScanned, SaveScanned };

// The folder an import's entries were scanned in (their paths relative to it, or full), and what
// the import does when no library folder is saved.
struct ScannedFolder {
  std::filesystem::path folder;
  WhenNoneSaved when_none = WhenNoneSaved::WriteAsScanned;
};

// As above, with the paths of the entries each transaction writes rewritten for the library
// folder saved in the catalog as that transaction reads it, inside it (see path_rebase.h): so
// every entry it commits leads to its file from the folder saved at its commit. The entries are
// left with their paths as written.
[[nodiscard]] std::expected<void, CatalogError>
insert_songs_batch(Connection& db, std::span<SongEntry> entries, const ScannedFolder& scanned);

} // namespace corvella::catalog
