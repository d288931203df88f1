#include "corvella/catalog/import.h"

#include "corvella/support/log.h"
#include "regrouping.h"
#include "song_upsert.h"

#include <fmt/format.h>

namespace corvella::catalog {

std::expected<void, CatalogError> insert_songs_batch(Connection& db,
                                                     std::span<const SongEntry> entries) {
  if (entries.empty()) {
    return detail::regroup_keys(db, {}); // pays what is owed
  }
  detail::WholeTableMark mark;
  auto upserted = detail::upsert_songs(db, entries, entries.size() >= kBulkImportEntries, mark);
  if (upserted.status && upserted.regrouped) {
    return *upserted.regrouped;
  }
  auto regrouped = detail::regroup_keys(db, std::move(upserted.keys), mark.id());
  if (!upserted.status) {
    // The committed rows were regrouped all the same; the first failure is the one reported.
    if (!regrouped) {
      support::log_warn(fmt::format("catalog import: regrouping after a failed upsert: {}",
                                    regrouped.error().message()));
    }
    return upserted.status;
  }
  return regrouped;
}

} // namespace corvella::catalog
