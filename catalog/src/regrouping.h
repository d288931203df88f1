// Version groups recomputed key by key: the regrouping of every import.
//
// A group is the set of songs with exactly the same artist and non-empty title (compared byte
// for byte), when there are at least two. Regrouping a key gives its songs the smallest member id
// as group id, replaces the group's song_versions rows by one per member (in ascending id) and
// chooses its default from the ranking; a key with fewer than two songs or an empty title
// changes nothing. Regrouping every key of the table is the whole-table grouping. An import only
// changes the groups of the keys its rows had before and after it, so regrouping those keys, in
// the same order, gives the same result.
//
// The members of each key are read one key at a time; the writes of a few keys are made key by
// key, those of many keys with one set-wise statement each over a temporary table of the keys'
// groups and defaults. Both give the rows that regrouping the keys one after the other gives.
#pragma once

#include "corvella/catalog/catalog_error.h"
#include "corvella/catalog/connection.h"

#include <compare>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace corvella::catalog::detail {

struct GroupKey {
  std::string artist;
  std::string title;
  // Artist, then title, byte for byte: SQLite's binary collation.
  friend auto operator<=>(const GroupKey&, const GroupKey&) = default;
};

// Regroups each of `keys` once, with the regroups owed to the catalog (see owed_regroups.h;
// `own_mark` is the caller's own whole-table mark, paid by `keys`), in artist-then-title order,
// in short transactions that each read the ranking afresh; the last of them deletes what was
// owed. A failure rolls back the transaction it happened in; the keys regrouped before it stay
// regrouped, and what was owed stays owed.
[[nodiscard]] std::expected<void, CatalogError>
regroup_keys(Connection& db, std::vector<GroupKey> keys,
             std::optional<std::int64_t> own_mark = std::nullopt);

// The same inside the caller's open transaction: regroups `keys` and what is owed, and deletes
// what was owed.
[[nodiscard]] std::expected<void, CatalogError> regroup_within(Connection& db,
                                                               std::vector<GroupKey> keys);

} // namespace corvella::catalog::detail
