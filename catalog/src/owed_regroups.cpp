/*
 * Keeps the `regroups_owed` table, in which owed regroups are recorded and later settled. A
 * process-wide registry holds the whole-table marks of bulk imports that are still running.
 * `WholeTableMark` adds its key to that registry when it writes its row and removes the key when
 * it is dropped. `read_owed_regroups` consults the registry to leave those running marks unpaid.
 */
#include "owed_regroups.h"

#include "corvella/catalog/statement.h"
#include "process_registry.h"

#include <utility>

namespace corvella::catalog::detail {

namespace {

// The whole-table marks of bulk imports running in this process, by file and row id.
ProcessRegistry& running_marks() {
  static ProcessRegistry marks;
  return marks;
}

std::string mark_key(const std::string& file, std::int64_t id) {
  // A key joins the database file and the row id, e.g. file `cat.db` with id 42 gives
  // "cat.db\n42". The file is part of the key because the same id may exist in different catalog
  // files.
  return file + '\n' + std::to_string(id);
}

} // namespace

WholeTableMark::~WholeTableMark() {
  forget();
}

void WholeTableMark::forget() {
  // A mark that was never written has no key in the registry, so there is nothing to remove.
  if (id_) {
    running_marks().remove(mark_key(file_, *id_));
    id_.reset();
  }
}

std::expected<void, CatalogError> WholeTableMark::write(Connection& db) {
  if (id_) {
    return {};
  }
  // A mark is a row whose artist and title are both NULL, which is how reading tells it apart from
  // an owed key.
  auto insert =
      Statement::prepare(db, "INSERT INTO regroups_owed (artist, title) VALUES (NULL, NULL)");
  if (!insert) {
    return std::unexpected(insert.error());
  }
  if (auto r = insert->run(); !r) {
    return r;
  }
  // `file_` is saved here so that `forget` later builds the same key that was registered.
  file_ = database_file(db);
  // The row id of the insert just run on this connection.
  id_ = sqlite3_last_insert_rowid(db.handle());
  running_marks().add(mark_key(file_, *id_));
  return {};
}

std::optional<std::int64_t> WholeTableMark::id() const {
  // Until the transaction commits, no id is reported, even though the row was already written.
  return committed_ ? id_ : std::nullopt;
}

std::expected<void, CatalogError> owe_regroups(Connection& db, std::span<const GroupKey> keys) {
  if (keys.empty()) {
    return {};
  }
  auto insert = db.cached("INSERT INTO regroups_owed (artist, title) VALUES (?, ?)");
  if (!insert) {
    return std::unexpected(insert.error());
  }
  for (const GroupKey& key : keys) {
    if (auto r = insert->get().run_with(key.artist, key.title); !r) {
      return r;
    }
  }
  return {};
}

std::expected<OwedRegroups, CatalogError> read_owed_regroups(Connection& db,
                                                             std::optional<std::int64_t> own_mark) {
  auto cached = db.cached("SELECT id, artist, title FROM regroups_owed");
  if (!cached) {
    return std::unexpected(cached.error());
  }
  Statement& st = *cached;
  st.reset();
  const std::string file = database_file(db);
  OwedRegroups owed;
  auto read = each_row(st, [&](const Statement& row) {
    const auto id = row.int64_at(0);
    if (!id) {
      return;
    }
    auto artist = row.text_at(1);
    auto title = row.text_at(2);
    // Only a row whose artist and title both read as text is an owed key. Any other row counts as
    // a mark.
    if (artist && title) {
      owed.keys.push_back({std::move(*artist), std::move(*title)});
    } else if (*id == own_mark) {
      // The caller's own mark: paid by the caller's keys.
    } else if (running_marks().contains(mark_key(file, *id))) {
      // A running import's mark is not added to `ids`. It is therefore not deleted here and stays
      // owed for a later import.
      return;
    } else {
      owed.whole_table = true;
    }
    owed.ids.push_back(*id);
  });
  if (!read) {
    return std::unexpected(read.error());
  }
  return owed;
}

std::expected<void, CatalogError> settle_owed_regroups(Connection& db,
                                                       std::span<const std::int64_t> ids) {
  // An empty list returns before the statement is fetched, so nothing is prepared.
  if (ids.empty()) {
    return {};
  }
  auto erase = db.cached("DELETE FROM regroups_owed WHERE id = ?");
  if (!erase) {
    return std::unexpected(erase.error());
  }
  for (const std::int64_t id : ids) {
    if (auto r = erase->get().run_with(id); !r) {
      return r;
    }
  }
  return {};
}

} // namespace corvella::catalog::detail
