/*
 * Chooses or sets the default version of a version group, in both songs.is_default_version and
 * song_versions.is_default. set_default_version reads the manufacturer preference ranking and
 * hands it to DefaultChooser through set_default_version_internal. set_version_default looks up a
 * song's group and, in one transaction, clears every default flag of the group before setting the
 * song's own.
 */
#include "corvella/catalog/version_groups.h"

#include "corvella/catalog/manufacturer_pref.h"
#include "corvella/catalog/statement.h"
#include "default_chooser.h"
#include "transaction.h"

namespace corvella::catalog {

namespace {

// Prepares `sql` and runs it once with `value`.
std::expected<void, CatalogError> run_one(Connection& db, const char* sql, std::int64_t value) {
  // Prepared fresh on each call and finalized when `st` goes out of scope on return.
  auto st = Statement::prepare(db, sql);
  if (!st) {
    return std::unexpected(st.error());
  }
  return st->run_with(value);
}

} // namespace

std::expected<void, CatalogError>
set_default_version_internal(Connection& db, std::int64_t version_group_id,
                             std::span<const std::string> ranking) {
  auto chooser = DefaultChooser::prepare(db);
  if (!chooser) {
    return std::unexpected(chooser.error());
  }
  return chooser->choose(version_group_id, ranking);
}

std::expected<void, CatalogError> set_default_version(Connection& db,
                                                      std::int64_t version_group_id) {
  auto ranking = get_preference_ranking(db);
  if (!ranking) {
    return std::unexpected(ranking.error());
  }
  return set_default_version_internal(db, version_group_id, *ranking);
}

std::expected<void, CatalogError> set_version_default(Connection& db, std::int64_t song_id) {
  auto lookup = Statement::prepare(db, "SELECT version_group_id FROM songs WHERE id = ?");
  if (!lookup) {
    return std::unexpected(lookup.error());
  }
  if (auto bound = lookup->bind(1, song_id); !bound) {
    return bound;
  }
  auto group = query_int64(*lookup);
  // Reset before the result is checked, so the lookup is released whether or not it found a row;
  // an unknown song id comes back as the "Query returned no rows" error.
  lookup->reset();
  if (!group) {
    return std::unexpected(group.error());
  }
  // Group 0, the value new rows are inserted with, is not a group: nothing is changed and success
  // is returned.
  if (*group == 0) {
    return {};
  }
  // Clearing comes before setting, so the chosen song ends as the group's only default in both
  // tables; if any step fails the whole change is rolled back.
  return in_transaction(db, "BEGIN", [&]() -> std::expected<void, CatalogError> {
    if (auto r = run_one(db, "UPDATE songs SET is_default_version = 0 WHERE version_group_id = ?",
                         *group);
        !r) {
      return r;
    }
    if (auto r = run_one(db, "UPDATE song_versions SET is_default = 0 WHERE version_group_id = ?",
                         *group);
        !r) {
      return r;
    }
    if (auto r = run_one(db, "UPDATE songs SET is_default_version = 1 WHERE id = ?", song_id); !r) {
      return r;
    }
    return run_one(db, "UPDATE song_versions SET is_default = 1 WHERE song_id = ?", song_id);
  });
}

} // namespace corvella::catalog
