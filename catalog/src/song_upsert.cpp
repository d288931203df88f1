#include "song_upsert.h"

#include "bulk_settings.h"
#include "corvella/catalog/statement.h"
#include "owed_regroups.h"
#include "scanned_paths.h"
#include "short_transactions.h"

#include <functional>
#include <optional>
#include <string>

namespace corvella::catalog::detail {

namespace {

constexpr const char* kInsertNew =
    "INSERT INTO songs (\n"
    "    artist, title, manufacturer_code, disk_number, track_number,\n"
    "    filename, filepath, format, cdg_path, file_size,\n"
    "    version_group_id, is_default_version\n"
    ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 1)\n"
    "ON CONFLICT(filepath) DO NOTHING";

constexpr const char* kKnownRow =
    "SELECT id, artist, title, filename FROM songs WHERE filepath = ?";

constexpr const char* kUpdateKnown = "UPDATE songs SET\n"
                                     "    artist = ?, title = ?, manufacturer_code = ?,\n"
                                     "    disk_number = ?, track_number = ?, filename = ?,\n"
                                     "    format = ?, cdg_path = ?, file_size = ?\n"
                                     "WHERE id = ?";

constexpr const char* kIndexRow =
    "INSERT INTO songs_fts(rowid, artist, title, filename) VALUES (?, ?, ?, ?)";
constexpr const char* kUnindexRow = "INSERT INTO songs_fts(songs_fts, rowid, artist, title, "
                                    "filename) VALUES ('delete', ?, ?, ?, ?)";

// Upserts the entries in short transactions and collects the group keys of the rows written,
// as they were before (for known files) and as they are after. Keys count once their
// transaction has committed.
//
// A file is inserted as new, or, when its path is known, its row is updated in place: the same
// rows, ids and AUTOINCREMENT sequence as an upsert that updates on conflict (a conflicting
// insert moves the sequence on either way), with a lookup only for known files. With
// `index_by_hand` (the connection's triggers are off) the full-text index is kept in step here,
// row by row as the triggers would, in the same transaction: a file's entry is added when it is
// inserted, and replaced when an update changes its artist, title or file name. A full-text
// write through a trigger costs several times a direct one, since it flushes the index's
// pending terms at every statement.
class Upserter {
public:
  using Statements = std::vector<std::reference_wrapper<Statement>>;

  // The upserter's statements, kept by the connection.
  static std::expected<Statements, CatalogError> statements(Connection& db) {
    Statements st;
    for (const char* text : {kInsertNew, kKnownRow, kUpdateKnown, kIndexRow, kUnindexRow}) {
      auto cached = db.cached(text);
      if (!cached) {
        return std::unexpected(cached.error());
      }
      st.push_back(*cached);
    }
    return st;
  }

  Upserter(Connection& db, const Statements& st, bool index_by_hand)
      : db_(db), insert_new_(st[0]), known_row_(st[1]), update_known_(st[2]), index_row_(st[3]),
        unindex_row_(st[4]), index_by_hand_(index_by_hand) {}
  Upserter(const Upserter&) = delete;
  Upserter& operator=(const Upserter&) = delete;

  // Each transaction writes what it owes with its rows: a bulk import its whole-table mark (in
  // its first transaction); a smaller one regroups all of its rows in its last transaction, and
  // writes the keys of each earlier transaction's rows as owed. A regroup that fails is rolled
  // back alone and its keys are written as owed, so the rows stay committed; its failure is kept
  // in `regrouped`.
  std::expected<void, CatalogError> upsert_all(std::span<const SongEntry> entries,
                                               WholeTableMark& mark, WrittenPaths* paths) {
    return in_short_transactions(
        db_, entries.size(),
        [&]() -> std::expected<void, CatalogError> {
          if (paths) {
            if (auto asked = paths->begin(db_); !asked) {
              return asked;
            }
          }
          return index_by_hand_ ? mark.write(db_) : std::expected<void, CatalogError>{};
        },
        [&](std::size_t i) {
          if (paths) {
            paths->write(i);
          }
          auto done = upsert(entries[i]);
          if (!done) {
            pending_.clear();
          }
          return done;
        },
        [&](bool last) -> std::expected<void, CatalogError> {
          if (index_by_hand_) {
            return {};
          }
          if (!last) {
            return owe_regroups(db_, pending_);
          }
          return regroup_in_savepoint();
        },
        [&] {
          mark.committed();
          committed_.insert(committed_.end(), pending_.begin(), pending_.end());
          pending_.clear();
        });
  }

  // The outcome of the regroup in the last transaction (success when it did not run).
  [[nodiscard]] std::expected<void, CatalogError> regrouped() const { return regrouped_; }

  [[nodiscard]] std::vector<GroupKey> take_committed_keys() { return std::move(committed_); }

private:
  std::expected<void, CatalogError> regroup_in_savepoint() {
    std::vector<GroupKey> keys = committed_;
    keys.insert(keys.end(), pending_.begin(), pending_.end());
    if (auto saved = db_.exec("SAVEPOINT regroup"); !saved) {
      return saved;
    }
    regrouped_ = regroup_within(db_, std::move(keys));
    if (regrouped_) {
      return db_.exec("RELEASE regroup");
    }
    if (auto undone = db_.exec("ROLLBACK TO regroup; RELEASE regroup"); !undone) {
      return undone;
    }
    return owe_regroups(db_, pending_);
  }

  std::expected<void, CatalogError> upsert(const SongEntry& e) {
    if (auto r = insert_new_.run_with(e.artist, e.title, e.manufacturer_code, e.disk_number,
                                      e.track_number, e.filename, e.filepath, e.format, e.cdg_path,
                                      e.file_size);
        !r) {
      return r;
    }
    if (sqlite3_changes(db_.handle()) > 0) {
      pending_.push_back({e.artist, e.title});
      if (index_by_hand_) {
        return index_row_.run_with(sqlite3_last_insert_rowid(db_.handle()), e.artist, e.title,
                                   e.filename);
      }
      return {};
    }
    return update_known(e);
  }

  // The file's row is there: its old key is noted, its fields replaced.
  std::expected<void, CatalogError> update_known(const SongEntry& e) {
    known_row_.reset();
    if (auto bound = known_row_.bind(1, e.filepath); !bound) {
      return bound;
    }
    auto has_row = known_row_.step();
    if (!has_row || !*has_row) {
      known_row_.reset();
      return has_row ? std::unexpected(CatalogError::database("Query returned no rows"))
                     : std::unexpected(has_row.error());
    }
    const auto id = known_row_.int64_at(0);
    auto artist = known_row_.text_at(1);
    auto title = known_row_.text_at(2);
    const bool reindex = index_by_hand_ && !(artist == e.artist && title == e.title &&
                                             known_row_.text_at(3) == e.filename);
    if (artist && title) {
      pending_.push_back({std::move(*artist), std::move(*title)});
    }
    if (reindex) {
      // The old entry goes with the values it was indexed with, whatever their type.
      unindex_row_.reset();
      std::expected<void, CatalogError> unindexed;
      for (int column = 0; column < 4 && unindexed; ++column) {
        unindexed = unindex_row_.bind_column(column + 1, known_row_, column);
      }
      if (unindexed) {
        unindexed = unindex_row_.run();
      }
      if (!unindexed) {
        known_row_.reset();
        return unindexed;
      }
    }
    known_row_.reset();
    if (!id) {
      return std::unexpected(CatalogError::database("song id is not an integer"));
    }
    if (auto r = update_known_.run_with(e.artist, e.title, e.manufacturer_code, e.disk_number,
                                        e.track_number, e.filename, e.format, e.cdg_path,
                                        e.file_size, *id);
        !r) {
      return r;
    }
    pending_.push_back({e.artist, e.title});
    if (reindex) {
      return index_row_.run_with(*id, e.artist, e.title, e.filename);
    }
    return {};
  }

  Connection& db_;
  Statement& insert_new_;
  Statement& known_row_;
  Statement& update_known_;
  Statement& index_row_;
  Statement& unindex_row_;
  bool index_by_hand_;
  std::expected<void, CatalogError> regrouped_; // of the regroup in the last transaction
  std::vector<GroupKey> pending_;               // keys of the open transaction
  std::vector<GroupKey> committed_;             // keys of committed transactions
};

} // namespace

std::expected<void, CatalogError> WrittenPaths::begin(Connection& db) {
  auto rebase = rebase_for_saved_folder(db, scanned_);
  if (!rebase) {
    return std::unexpected(std::move(rebase.error()));
  }
  rebase_ = std::move(*rebase);
  return {};
}

void WrittenPaths::write(std::size_t i) {
  if (rebase_) {
    rebase_->rebase(entries_[i]);
  }
}

UpsertResult upsert_songs(Connection& db, std::span<const SongEntry> entries, bool bulk,
                          WholeTableMark& mark, WrittenPaths* paths) {
  std::optional<BulkWriteSettings> bulk_settings;
  if (bulk) {
    bulk_settings.emplace(db);
  }
  auto statements = Upserter::statements(db);
  if (!statements) {
    return {{}, std::unexpected(statements.error()), {}};
  }
  Upserter upserter(db, *statements, bulk);
  UpsertResult result{{}, upserter.upsert_all(entries, mark, paths), {}};
  mark.forget_unless_committed();
  result.keys = upserter.take_committed_keys();
  if (result.status) {
    result.regrouped = upserter.regrouped();
  }
  return result;
}

} // namespace corvella::catalog::detail
