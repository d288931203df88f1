#include "song_upsert.h"

#include "corvella/catalog/statement.h"
#include "short_transactions.h"

#include <optional>
#include <string>

namespace corvella::catalog::detail {

namespace {

constexpr const char* kOldKey = "SELECT artist, title FROM songs WHERE filepath = ?";

constexpr const char* kUpsert = "INSERT INTO songs (\n"
                                "    artist, title, manufacturer_code, disk_number, track_number,\n"
                                "    filename, filepath, format, cdg_path, file_size,\n"
                                "    version_group_id, is_default_version\n"
                                ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 1)\n"
                                "ON CONFLICT(filepath) DO UPDATE SET\n"
                                "    artist = excluded.artist,\n"
                                "    title = excluded.title,\n"
                                "    manufacturer_code = excluded.manufacturer_code,\n"
                                "    disk_number = excluded.disk_number,\n"
                                "    track_number = excluded.track_number,\n"
                                "    filename = excluded.filename,\n"
                                "    format = excluded.format,\n"
                                "    cdg_path = excluded.cdg_path,\n"
                                "    file_size = excluded.file_size";

constexpr const char* kRebuild = "INSERT INTO songs_fts(songs_fts) VALUES('rebuild');";

// The connection's settings for a bulk write, for its lifetime: triggers off (SQLite's
// per-connection switch; the schema and other connections keep them) and no automatic WAL
// checkpoints, which would otherwise run after nearly every one of its many commits. Both go
// back to what they were.
class BulkWriteSettings {
public:
  explicit BulkWriteSettings(Connection& db) : db_(db) {
    sqlite3_db_config(db_.handle(), SQLITE_DBCONFIG_ENABLE_TRIGGER, -1, &triggers_were_on_);
    sqlite3_db_config(db_.handle(), SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    if (auto st = Statement::prepare(db_, "PRAGMA wal_autocheckpoint")) {
      if (auto step = st->step(); step && *step) {
        checkpoint_pages_ = static_cast<int>(st->int64_at(0).value_or(checkpoint_pages_));
      }
    }
    sqlite3_wal_autocheckpoint(db_.handle(), 0);
  }
  ~BulkWriteSettings() {
    sqlite3_wal_autocheckpoint(db_.handle(), checkpoint_pages_);
    sqlite3_db_config(db_.handle(), SQLITE_DBCONFIG_ENABLE_TRIGGER, triggers_were_on_, nullptr);
  }
  BulkWriteSettings(const BulkWriteSettings&) = delete;
  BulkWriteSettings& operator=(const BulkWriteSettings&) = delete;

private:
  Connection& db_;
  int triggers_were_on_ = 1;
  int checkpoint_pages_ = 1000; // SQLite's default
};

// Upserts the entries in short transactions and collects the group keys of the rows written,
// as they were before (for known files) and as they are after. Keys count once their
// transaction has committed.
class Upserter {
public:
  static std::expected<Upserter, CatalogError> prepare(Connection& db) {
    auto old_key = Statement::prepare(db, kOldKey);
    if (!old_key) {
      return std::unexpected(old_key.error());
    }
    auto upsert = Statement::prepare(db, kUpsert);
    if (!upsert) {
      return std::unexpected(upsert.error());
    }
    return Upserter(std::move(*old_key), std::move(*upsert));
  }

  std::expected<void, CatalogError> upsert_all(Connection& db, std::span<const SongEntry> entries) {
    return in_short_transactions(
        db, entries.size(), [] { return std::expected<void, CatalogError>{}; },
        [&](std::size_t i) { return upsert(entries[i]); },
        [&] {
          committed_.insert(committed_.end(), pending_.begin(), pending_.end());
          pending_.clear();
        });
  }

  [[nodiscard]] std::vector<GroupKey> take_committed_keys() { return std::move(committed_); }

private:
  Upserter(Statement old_key, Statement upsert)
      : old_key_(std::move(old_key)), upsert_(std::move(upsert)) {}

  std::expected<void, CatalogError> upsert(const SongEntry& e) {
    old_key_.reset();
    if (auto bound = old_key_.bind(1, e.filepath); !bound) {
      return bound;
    }
    auto has_row = old_key_.step();
    if (!has_row) {
      return std::unexpected(has_row.error());
    }
    if (*has_row) {
      auto artist = old_key_.text_at(0);
      auto title = old_key_.text_at(1);
      if (artist && title) {
        pending_.push_back({std::move(*artist), std::move(*title)});
      }
    }
    old_key_.reset();
    if (auto r =
            upsert_.run_with(e.artist, e.title, e.manufacturer_code, e.disk_number, e.track_number,
                             e.filename, e.filepath, e.format, e.cdg_path, e.file_size);
        !r) {
      pending_.clear();
      return r;
    }
    pending_.push_back({e.artist, e.title});
    return {};
  }

  Statement old_key_;
  Statement upsert_;
  std::vector<GroupKey> pending_;   // keys of the open transaction
  std::vector<GroupKey> committed_; // keys of committed transactions
};

} // namespace

UpsertResult upsert_songs(Connection& db, std::span<const SongEntry> entries, bool bulk) {
  std::optional<BulkWriteSettings> bulk_settings;
  if (bulk) {
    bulk_settings.emplace(db);
  }
  auto upserter = Upserter::prepare(db);
  if (!upserter) {
    return {{}, std::unexpected(upserter.error())};
  }
  UpsertResult result{{}, upserter->upsert_all(db, entries)};
  bulk_settings.reset();
  result.keys = upserter->take_committed_keys();
  if (bulk && !result.keys.empty()) {
    let_waiting_writers_in(kLongestTurn);
    if (auto rebuilt = db.exec(kRebuild); !rebuilt && result.status) {
      result.status = std::move(rebuilt);
    }
  }
  return result;
}

} // namespace corvella::catalog::detail
