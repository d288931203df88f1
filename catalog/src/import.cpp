#include "corvella/catalog/import.h"

#include "bulk_settings.h"
#include "corvella/catalog/song_queries.h"
#include "corvella/support/log.h"
#include "deferred_indexes.h"
#include "regrouping.h"
#include "short_transactions.h"
#include "song_upsert.h"
#include "transaction.h"

#include <fmt/format.h>

namespace corvella::catalog {

namespace {

// Logs a failure that comes after the one an import reports.
void log_later_failure(const char* what, const std::expected<void, CatalogError>& r) {
  if (!r) {
    support::log_warn(fmt::format("catalog import: {}: {}", what, r.error().message()));
  }
}

// Merges the full-text index into one segment, in a transaction of its own: an index written row
// by row over many transactions is left in many segments, and every later write (a one-file
// import of the watcher) pays for merging them.
std::expected<void, CatalogError> merge_full_text_index(Connection& db) {
  return in_transaction(db, "BEGIN IMMEDIATE", [&] {
    return db.exec("INSERT INTO songs_fts(songs_fts) VALUES('optimize');");
  });
}

// A bulk import: the upserts, then the regrouping of the committed rows, in short transactions.
// An import at least as large as the catalog builds the text indexes after its rows and merges
// the full-text index at its end.
std::expected<void, CatalogError> bulk_import(Connection& db, std::span<const SongEntry> entries,
                                              detail::WrittenPaths* paths) {
  const detail::BulkPageCache cache(db);
  auto songs = get_song_count(db);
  if (!songs) {
    return std::unexpected(songs.error());
  }
  const bool large = static_cast<std::int64_t>(entries.size()) >= *songs;
  auto deferred = detail::DeferredIndexes::begin(db, large);
  if (!deferred) {
    return std::unexpected(deferred.error());
  }
  detail::WholeTableMark mark;
  auto upserted = detail::upsert_songs(db, entries, true, mark, paths);
  auto built = deferred->build();
  auto regrouped = detail::regroup_keys(db, std::move(upserted.keys), mark.id());
  // The merge is long and cannot be interrupted part way: a stopped import leaves it to later.
  const auto merged = large && !db.stop_requested() ? merge_full_text_index(db)
                                                    : std::expected<void, CatalogError>{};
  if (!upserted.status) {
    // The committed rows were indexed and regrouped all the same; the first failure is the one
    // reported.
    log_later_failure("building the indexes after a failed upsert", built);
    log_later_failure("regrouping after a failed upsert", regrouped);
    return upserted.status;
  }
  if (!built) {
    log_later_failure("regrouping after failing to build the indexes", regrouped);
    return built;
  }
  if (!regrouped) {
    return regrouped;
  }
  return merged;
}

std::expected<void, CatalogError> import_entries(Connection& db, std::span<const SongEntry> entries,
                                                 detail::WrittenPaths* paths) {
  if (entries.empty()) {
    return detail::regroup_keys(db, {}); // pays what is owed
  }
  if (entries.size() >= kBulkImportEntries) {
    return bulk_import(db, entries, paths);
  }
  detail::WholeTableMark unused;
  auto upserted = detail::upsert_songs(db, entries, false, unused, paths);
  if (upserted.status) {
    return upserted.regrouped;
  }
  // The upserts failed after some of their transactions committed: those rows are regrouped all
  // the same.
  log_later_failure("regrouping after a failed upsert",
                    detail::regroup_keys(db, std::move(upserted.keys)));
  return upserted.status;
}

} // namespace

void limit_transaction_steps(std::size_t steps) {
  detail::transaction_step_limit.store(steps);
}

void call_after_each_transaction(std::function<void()> hook) {
  detail::after_each_transaction = std::move(hook);
}

std::expected<void, CatalogError> insert_songs_batch(Connection& db,
                                                     std::span<const SongEntry> entries) {
  return import_entries(db, entries, nullptr);
}

std::expected<void, CatalogError> insert_songs_batch(Connection& db, std::span<SongEntry> entries,
                                                     const ScannedFolder& scanned) {
  detail::WrittenPaths paths(entries, scanned);
  return import_entries(db, entries, &paths);
}

} // namespace corvella::catalog
