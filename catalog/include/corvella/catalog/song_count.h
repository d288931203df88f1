// SongCount: the number of songs in the catalog, kept up to date for a connection that counts
// again and again (the folder watcher's, after every file it imports).
//
// A whole count walks an index of the table. So the count is taken whole the first time, and
// again whenever another connection has committed since (SQLite's data version tells); otherwise
// it is the last count plus the rows added since, which have ids above the largest one counted
// (ids only grow). REQUIRES: no rows are deleted through the connection it counts on (the
// catalog deletes no songs). One thread at a time; the connection must outlive its use.
#pragma once

#include "corvella/catalog/catalog_error.h"
#include "corvella/catalog/connection.h"

#include <cstdint>
#include <expected>
#include <optional>

namespace corvella::catalog {

class SongCount {
public:
  // The number of rows of `songs` as `get_song_count` gives it. `db` must be the connection of
  // the earlier calls, if any.
  [[nodiscard]] std::expected<std::int64_t, CatalogError> get(Connection& db);

private:
  struct Counted {
    std::int64_t data_version = 0;
    std::int64_t count = 0;
    std::int64_t largest_id = 0;
  };
  // `added`: the rows above the last count's largest id (REQUIRES: a last count), else all.
  [[nodiscard]] std::expected<Counted, CatalogError> count(Connection& db, bool added);

  std::optional<Counted> last_;
};

} // namespace corvella::catalog
