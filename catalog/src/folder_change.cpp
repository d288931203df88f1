#include "corvella/catalog/folder_change.h"

#include "corvella/catalog/path_rebase.h"
#include "corvella/catalog/saved_folder.h"
#include "deferred_indexes.h"
#include "path_rewrite.h"
#include "settings_table.h"
#include "transaction.h"

#include <iterator>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

namespace corvella::catalog {

namespace {

namespace fs = std::filesystem;

// There from a change's first step until its second has ended.
constexpr const char* kChangeUnderWayKey = "library_paths_moving";

// The index on the file path beside the unique one: the last of the text indexes.
constexpr std::span<const sql::TextIndex> kFilepathIndex(std::end(sql::kTextIndexes) - 1, 1);
static_assert(std::string_view(kFilepathIndex[0].name) == "idx_songs_filepath");

std::expected<bool, CatalogError> change_under_way(Connection& db) {
  auto mark = detail::read_setting(db, kChangeUnderWayKey);
  if (!mark) {
    return std::unexpected(std::move(mark.error()));
  }
  return mark->has_value();
}

} // namespace

std::expected<void, CatalogError> save_folder_with_full_paths(Connection& db,
                                                              const fs::path& folder) {
  const fs::path to = resolved_folder(folder);
  auto saved = saved_library_folder(db);
  if (!saved) {
    return std::unexpected(std::move(saved.error()));
  }
  auto under_way = change_under_way(db);
  if (!under_way) {
    return std::unexpected(std::move(under_way.error()));
  }
  // Relative paths are written for the saved folder (as scanned while none is).
  const fs::path from = *saved ? resolved_folder(**saved) : to;
  if (!*under_way && from == to) {
    return in_transaction(db, "BEGIN IMMEDIATE", [&] { return save_library_folder(db, to); });
  }
  if (auto marked = detail::write_setting(db, kChangeUnderWayKey, "1"); !marked) {
    return marked;
  }
  // The path of every row changes, in both steps: the second index on it is dropped here and
  // built once at the end of the second step, rather than written row by row (the unique one
  // serves every query meanwhile). A failure here builds it at once.
  auto deferred = detail::DeferredIndexes::begin(db, true, kFilepathIndex);
  if (!deferred) {
    return std::unexpected(deferred.error());
  }
  PathRebase full(from, to);
  if (auto rewritten = detail::rewrite_song_paths(
          db, [&](std::string_view stored) { return full.full(stored); },
          [&] { return save_library_folder(db, to); });
      !rewritten) {
    return rewritten;
  }
  deferred->keep();
  return {};
}

std::expected<void, CatalogError> make_paths_relative_to_saved_folder(Connection& db) {
  auto under_way = change_under_way(db);
  if (!under_way || !*under_way) {
    return under_way ? std::expected<void, CatalogError>{} : std::unexpected(under_way.error());
  }
  auto saved = saved_library_folder(db);
  if (!saved) {
    return std::unexpected(std::move(saved.error()));
  }
  // The index the first step dropped (in this process, or in one that stopped between the steps).
  auto deferred = detail::DeferredIndexes::resume(db, kFilepathIndex);
  if (!deferred) {
    return std::unexpected(deferred.error());
  }
  const auto unmark = [&] { return detail::delete_setting(db, kChangeUnderWayKey); };
  if (!*saved) {
    return unmark(); // nothing saved: no path was written for a folder
  }
  // The relative paths are those written for the saved folder since it was saved.
  PathRebase under(**saved, **saved);
  if (auto rewritten = detail::rewrite_song_paths(db, std::ref(under), unmark); !rewritten) {
    return rewritten;
  }
  return deferred->build();
}

} // namespace corvella::catalog
