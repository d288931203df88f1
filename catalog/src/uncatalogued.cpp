/*
 * Narrows scanned entries down to those the catalog does not already hold as they are. In one read
 * transaction it rewrites a copy of each entry's paths for the saved library folder, looks up that
 * path, and keeps the entry when no row is there or the row's file size or CD+G path differ.
 */
#include "corvella/catalog/uncatalogued.h"

#include "corvella/catalog/path_rebase.h"
#include "corvella/catalog/statement.h"
#include "scanned_paths.h"
#include "transaction.h"

#include <optional>
#include <string>
#include <utility>

namespace corvella::catalog {

namespace {

// Whether the song stored at `stored`'s path has its size and CD+G path.
std::expected<bool, CatalogError> holds_as_it_is(Statement& song, const SongEntry& stored) {
  song.reset();
  if (auto bound = song.bind(1, stored.filepath); !bound) {
    return std::unexpected(std::move(bound.error()));
  }
  auto row = song.step();
  if (!row) {
    return std::unexpected(std::move(row.error()));
  }
  // A missing row, a non-integer size or a non-text, non-NULL cdg_path never compares equal, so
  // each of these marks the entry as missing; a NULL cdg_path matches an entry without one.
  const bool same =
      *row && song.int64_at(0) == stored.file_size &&
      song.optional_text_at(1) == std::optional<std::optional<std::string>>(stored.cdg_path);
  song.reset();
  return same;
}

} // namespace

std::expected<std::vector<SongEntry>, CatalogError>
uncatalogued(Connection& db, std::vector<SongEntry> entries, const ScannedFolder& scanned) {
  std::vector<SongEntry> missing;
  auto checked = in_transaction(db, "BEGIN", [&]() -> std::expected<void, CatalogError> {
    auto rebase = detail::rebase_for_saved_folder(db, scanned);
    if (!rebase) {
      return std::unexpected(std::move(rebase.error()));
    }
    auto song = db.cached("SELECT file_size, cdg_path FROM songs WHERE filepath = ?");
    if (!song) {
      return std::unexpected(std::move(song.error()));
    }
    for (SongEntry& entry : entries) {
      // Only the copy is rewritten, so the entries returned keep the paths they were scanned with.
      SongEntry stored = entry;
      if (*rebase) {
        (*rebase)->rebase(stored);
      }
      auto held = holds_as_it_is(song->get(), stored);
      if (!held) {
        return std::unexpected(std::move(held.error()));
      }
      if (!*held) {
        missing.push_back(std::move(entry));
      }
    }
    return {};
  });
  // On any failure no partial list is returned; only the error is.
  if (!checked) {
    return std::unexpected(std::move(checked.error()));
  }
  return missing;
}

} // namespace corvella::catalog
