// The four indexes on the texts of songs (artist, title, artist and title, file path), built
// after a bulk import's rows rather than kept up to date row by row; or some of them, built after
// a change of the library folder (see folder_change.h), whose two steps change the file path of
// every row: the first step keeps the index it dropped deferred, and the second builds it.
//
// Rows written into those indexes one at a time land at random places in them, and each costs
// more the larger the index grows; building an index once from all the rows costs much less. So
// a bulk import at least as large as the catalog it goes into drops the four indexes before its
// rows and builds them again, in short transactions, before it regroups (which reads by
// artist and title). Meanwhile every query still answers the same, only slower, and
// `init_database` on this process's other connections leaves the indexes to the import. Should
// the process die in between, the next `init_database` builds them. Any thread; the registry of
// files whose indexes are deferred is behind a mutex.
#pragma once

#include "corvella/catalog/catalog_error.h"
#include "corvella/catalog/connection.h"
#include "schema_sql.h"

#include <expected>
#include <span>
#include <string>

namespace corvella::catalog::detail {

class DeferredIndexes {
public:
  // Drops `indexes` (of the four), in a transaction of its own, when `defer`; otherwise does
  // nothing. Borrows `db` for the object's life.
  [[nodiscard]] static std::expected<DeferredIndexes, CatalogError>
  begin(Connection& db, bool defer, std::span<const sql::TextIndex> indexes = sql::kTextIndexes);

  DeferredIndexes(DeferredIndexes&& other) noexcept;
  DeferredIndexes& operator=(DeferredIndexes&&) = delete;
  DeferredIndexes(const DeferredIndexes&) = delete;
  DeferredIndexes& operator=(const DeferredIndexes&) = delete;
  // Builds the indexes if `build` did not (its failure is left to the next `init_database`).
  ~DeferredIndexes();

  // Builds the indexes that were dropped, in short transactions. Once.
  [[nodiscard]] std::expected<void, CatalogError> build();

  // Leaves the indexes dropped, and deferred for this process's other connections, past the
  // object's life, until a `resume` of them on the same file builds them.
  void keep();

  // The deferral of `indexes` on `db`'s file that `keep` left, taken over; else a new one, as
  // `begin(db, true, indexes)` makes.
  [[nodiscard]] static std::expected<DeferredIndexes, CatalogError>
  resume(Connection& db, std::span<const sql::TextIndex> indexes);

private:
  DeferredIndexes() = default; // nothing deferred
  DeferredIndexes(Connection& db, std::string file, std::span<const sql::TextIndex> indexes)
      : db_(&db), file_(std::move(file)), indexes_(indexes) {}

  Connection* db_ = nullptr; // none: nothing deferred, or built
  std::string file_;         // empty for a database without a file (in memory, temporary)
  std::span<const sql::TextIndex> indexes_;
};

// True while a bulk import (or a rewrite of the paths) of this process defers indexes of the
// database file `file`.
[[nodiscard]] bool text_indexes_deferred(const std::string& file);

} // namespace corvella::catalog::detail
