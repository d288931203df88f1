// Regroups owed to the catalog, kept in the catalog itself (table `regroups_owed`).
//
// An import writes what it owes in the same transactions that commit its rows: the keys of
// rows it could not regroup, or, for a bulk import whose keys are too many to write down, one
// whole-table mark. Every import, of any size and on any connection, reads what is owed and pays
// it with its own regrouping: owed keys are regrouped with its own, a whole-table mark regroups
// every key of the table. So a regroup that failed, or an import whose process died before it
// regrouped, is repaired by the next import, once.
//
// The whole-table mark of a bulk import still running in this process is not paid by others
// (it would make them regroup the whole table while that import goes on writing, and the import
// regroups its rows itself); once the import ends, or its process dies, the mark is owed like
// any other. Any thread; the registry of running imports' marks is behind a mutex.
#pragma once

#include "corvella/catalog/catalog_error.h"
#include "corvella/catalog/connection.h"
#include "regrouping.h"

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace corvella::catalog::detail {

struct OwedRegroups {
  bool whole_table = false;      // some import's keys are not known: regroup every key
  std::vector<GroupKey> keys;    // owed keys
  std::vector<std::int64_t> ids; // the rows read, to delete once paid
};

// The whole-table mark of one bulk import: written in its first transaction and known to this
// process as running until the object goes. Borrows nothing.
class WholeTableMark {
public:
  WholeTableMark() = default;
  WholeTableMark(const WholeTableMark&) = delete;
  WholeTableMark& operator=(const WholeTableMark&) = delete;
  ~WholeTableMark();

  // Inserts the mark inside the caller's open transaction (once; later calls do nothing).
  [[nodiscard]] std::expected<void, CatalogError> write(Connection& db);
  // The caller's transaction that wrote the mark has committed.
  void committed() { committed_ = true; }
  // The mark's row id once its transaction has committed.
  [[nodiscard]] std::optional<std::int64_t> id() const;
  // Drops a mark whose transaction did not commit.
  void forget_unless_committed() {
    if (!committed_) {
      forget();
    }
  }

private:
  void forget();

  std::string file_;
  std::optional<std::int64_t> id_;
  bool committed_ = false;
};

// Writes `keys` as owed, inside the caller's open transaction.
[[nodiscard]] std::expected<void, CatalogError> owe_regroups(Connection& db,
                                                             std::span<const GroupKey> keys);

// What is owed, without the marks of bulk imports still running in this process; `own_mark` is
// the caller's own mark, which it pays with its own keys: listed among the rows to delete but
// not counted as a whole-table debt.
[[nodiscard]] std::expected<OwedRegroups, CatalogError>
read_owed_regroups(Connection& db, std::optional<std::int64_t> own_mark);

// Deletes the owed rows `ids`, inside the caller's open transaction.
[[nodiscard]] std::expected<void, CatalogError>
settle_owed_regroups(Connection& db, std::span<const std::int64_t> ids);

} // namespace corvella::catalog::detail
