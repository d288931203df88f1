/*
 * Guards that tune a connection for a bulk import and undo it on destruction: a larger page cache,
 * no automatic WAL checkpoints, and triggers off. Each reads the setting first; a failed change is
 * ignored.
 */
#include "bulk_settings.h"

#include "corvella/catalog/import.h"
#include "corvella/catalog/statement.h"

#include <expected>
#include <fmt/format.h>
#include <string>

namespace corvella::catalog::detail {

namespace {

// The value of the connection's integer pragma `name`.
std::expected<std::int64_t, CatalogError> read_int_pragma(Connection& db, const std::string& name) {
  auto st = Statement::prepare(db, "PRAGMA " + name);
  if (!st) {
    return std::unexpected(st.error());
  }
  return query_int64(*st);
}

} // namespace

BulkPageCache::BulkPageCache(Connection& db) : db_(db) {
  // If the old size cannot be read, the member's initial value is what the destructor restores;
  // the negative value sets the cache in KiB.
  was_ = read_int_pragma(db_, "cache_size").value_or(was_);
  (void)db_.exec(fmt::format("PRAGMA cache_size = -{}", kBulkImportCacheKiB));
}

BulkPageCache::~BulkPageCache() {
  (void)db_.exec(fmt::format("PRAGMA cache_size = {}", was_));
}

NoAutoCheckpoints::NoAutoCheckpoints(Connection& db) : db_(db) {
  checkpoint_pages_ =
      static_cast<int>(read_int_pragma(db_, "wal_autocheckpoint").value_or(checkpoint_pages_));
  sqlite3_wal_autocheckpoint(db_.handle(), 0);
}

NoAutoCheckpoints::~NoAutoCheckpoints() {
  sqlite3_wal_autocheckpoint(db_.handle(), checkpoint_pages_);
}

BulkWriteSettings::BulkWriteSettings(Connection& db) : db_(db), checkpoints_(db) {
  // Passing -1 only reads the trigger flag, so the destructor can put back what was there.
  sqlite3_db_config(db_.handle(), SQLITE_DBCONFIG_ENABLE_TRIGGER, -1, &triggers_were_on_);
  sqlite3_db_config(db_.handle(), SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
}

BulkWriteSettings::~BulkWriteSettings() {
  sqlite3_db_config(db_.handle(), SQLITE_DBCONFIG_ENABLE_TRIGGER, triggers_were_on_, nullptr);
}

} // namespace corvella::catalog::detail
