// The upserts of an import, and the group keys they touch.
#pragma once

#include "corvella/catalog/catalog_error.h"
#include "corvella/catalog/connection.h"
#include "corvella/catalog/import.h"
#include "corvella/catalog/path_rebase.h"
#include "corvella/catalog/song.h"
#include "owed_regroups.h"
#include "regrouping.h"

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <vector>

namespace corvella::catalog::detail {

struct UpsertResult {
  std::vector<GroupKey> keys;               // the group keys of the committed rows
  std::expected<void, CatalogError> status; // the first failure of the upserts, if any
  // When `status` holds, the outcome of the regroup that a smaller import makes in its last
  // transaction; success otherwise, and for a bulk import (its caller regroups).
  std::expected<void, CatalogError> regrouped;
};

// The paths of an import's entries as its transactions write them: each reads the saved library
// folder at its start (see scanned_paths.h), and each entry's paths are rewritten in place as it
// is upserted. Borrows the entries and the scanned folder for the import.
class WrittenPaths {
public:
  WrittenPaths(std::span<SongEntry> entries, const ScannedFolder& scanned)
      : entries_(entries), scanned_(scanned) {}
  WrittenPaths(const WrittenPaths&) = delete;
  WrittenPaths& operator=(const WrittenPaths&) = delete;

  // Reads the saved folder, inside the transaction that starts on `db`.
  [[nodiscard]] std::expected<void, CatalogError> begin(Connection& db);
  // Rewrites entry `i` for the transaction's folder.
  void write(std::size_t i);

private:
  std::span<SongEntry> entries_;
  const ScannedFolder& scanned_;
  std::optional<PathRebase> rebase_; // of the open transaction
};

// Upserts every entry by `filepath` in short transactions, each of which leaves the full-text
// index in step with the rows it wrote. The keys are, for each committed entry, the key its file
// had before (when it was known) and the entry's own.
//
// A `bulk` import writes with the connection's triggers and automatic checkpoints off and keeps
// the index in step itself, and writes `mark` in its first transaction (its caller regroups).
// A smaller one regroups its rows (and what is owed) in its last transaction, so that a one-file
// import is one write transaction; the keys of each earlier transaction's rows, and those of a
// regroup that failed, are written as owed (see owed_regroups.h), so that they are regrouped
// even if this import never gets to it. With `paths` (over the same entries), each entry is
// written with its paths as `paths` rewrites them.
[[nodiscard]] UpsertResult upsert_songs(Connection& db, std::span<const SongEntry> entries,
                                        bool bulk, WholeTableMark& mark,
                                        WrittenPaths* paths = nullptr);

} // namespace corvella::catalog::detail
