#include "corvella/catalog/song_count.h"

#include "corvella/catalog/statement.h"

namespace corvella::catalog {

namespace {

// The data version, a count and the largest id, in one statement (so of one moment): the rows
// with ids above ?1, or all of them.
constexpr const char* kCountAdded = "SELECT (SELECT data_version FROM pragma_data_version),\n"
                                    "    (SELECT COUNT(*) FROM songs WHERE id > ?1),\n"
                                    "    (SELECT ifnull(MAX(id), 0) FROM songs)";
constexpr const char* kCountAll = "SELECT (SELECT data_version FROM pragma_data_version),\n"
                                  "    (SELECT COUNT(*) FROM songs),\n"
                                  "    (SELECT ifnull(MAX(id), 0) FROM songs)";

} // namespace

std::expected<SongCount::Counted, CatalogError> SongCount::count(Connection& db, bool added) {
  auto st = db.cached(added ? kCountAdded : kCountAll);
  if (!st) {
    return std::unexpected(st.error());
  }
  Statement& s = *st;
  s.reset();
  if (added) {
    if (auto bound = s.bind(1, last_->largest_id); !bound) {
      return std::unexpected(bound.error());
    }
  }
  auto row = s.step();
  if (!row || !*row) {
    s.reset();
    return std::unexpected(row ? CatalogError::database("Query returned no rows") : row.error());
  }
  const auto version = s.int64_at(0);
  const auto count = s.int64_at(1);
  const auto largest = s.int64_at(2);
  s.reset();
  if (!version || !count || !largest) {
    return std::unexpected(CatalogError::database("query value is not an integer"));
  }
  return Counted{*version, added ? last_->count + *count : *count, *largest};
}

std::expected<std::int64_t, CatalogError> SongCount::get(Connection& db) {
  std::optional<Counted> counted;
  if (last_) {
    auto added = count(db, true);
    if (!added) {
      last_.reset();
      return std::unexpected(added.error());
    }
    if (added->data_version == last_->data_version) {
      counted = *added;
    }
  }
  if (!counted) {
    // The first count, or another connection has committed since the last one: count all.
    auto all = count(db, false);
    if (!all) {
      last_.reset();
      return std::unexpected(all.error());
    }
    counted = *all;
  }
  last_ = counted;
  return counted->count;
}

} // namespace corvella::catalog
