// Version groups recomputed key by key: the regrouping of every import.
//
// A group is the set of songs with exactly the same artist and non-empty title (compared byte
// for byte), when there are at least two. Regrouping a key gives its songs the smallest member id
// as group id, replaces the group's song_versions rows by one per member (in ascending id) and
// chooses its default from the ranking; a key with fewer than two songs or an empty title
// changes nothing. Regrouping every key of the table is the whole-table grouping. An import only
// changes the groups of the keys its rows had before and after it, so regrouping those keys, in
// the same order, gives the same result.
#pragma once

#include "corvella/catalog/catalog_error.h"
#include "corvella/catalog/connection.h"

#include <compare>
#include <expected>
#include <string>
#include <vector>

namespace corvella::catalog::detail {

struct GroupKey {
  std::string artist;
  std::string title;
  // Artist, then title, byte for byte: SQLite's binary collation.
  friend auto operator<=>(const GroupKey&, const GroupKey&) = default;
};

// Regroups each of `keys` once, in artist-then-title order, in short transactions that each read
// the ranking afresh. A failure rolls back the transaction it happened in; the keys regrouped
// before it stay regrouped.
[[nodiscard]] std::expected<void, CatalogError> regroup_keys(Connection& db,
                                                             std::vector<GroupKey> keys);

} // namespace corvella::catalog::detail
