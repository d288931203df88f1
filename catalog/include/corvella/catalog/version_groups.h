// Default versions of version groups.
//
// A version group is a set of songs with exactly the same artist and title; its id is the
// smallest song id at the time it was formed, and 0 means "in no group". `songs` holds each
// song's group and default flag; `song_versions` holds one row per member with `is_default`
// mirroring the flag. The default is chosen from the manufacturer ranking (see
// manufacturer_pref.h), or set by hand with `set_version_default` until the next recomputation.
#pragma once

#include "corvella/catalog/catalog_error.h"
#include "corvella/catalog/connection.h"

#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace corvella::catalog {

// Chooses and writes the default of `version_group_id` from the group's `song_versions` rows
// in row order: with a ranking, the first row of the best-ranked code (unranked codes rank after
// every listed one); with an empty ranking, the smallest song id. A group without rows, or a
// winner id of 0 or less, changes nothing. Runs inside whatever transaction the caller holds.
[[nodiscard]] std::expected<void, CatalogError>
set_default_version_internal(Connection& db, std::int64_t version_group_id,
                             std::span<const std::string> ranking);

// Reads the stored ranking, then `set_default_version_internal`. Opens no transaction.
[[nodiscard]] std::expected<void, CatalogError> set_default_version(Connection& db,
                                                                    std::int64_t version_group_id);

// Makes the song the default of its group, in one transaction. A song in no group changes
// nothing; an unknown id is a Database error.
[[nodiscard]] std::expected<void, CatalogError> set_version_default(Connection& db,
                                                                    std::int64_t song_id);

} // namespace corvella::catalog
