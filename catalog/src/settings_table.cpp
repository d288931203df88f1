/*
 * Keeps a text key/value table, app_settings, on the connection through its cached statements.
 * Reading and deleting first look in sqlite_master. When the table is missing they answer as if it
 * had no rows, and they never create it or prepare statements on it. Only write_setting creates
 * the table, through ensure_settings_table, before its upsert.
 */
#include "settings_table.h"

#include "corvella/catalog/statement.h"

namespace corvella::catalog::detail {

namespace {

constexpr const char* kCreateTable = "CREATE TABLE IF NOT EXISTS app_settings (\n"
                                     "    key   TEXT PRIMARY KEY,\n"
                                     "    value TEXT NOT NULL\n"
                                     ")";

// Matches only a table of that exact name. An index or view with that name does not count.
constexpr const char* kHasTable =
    "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'app_settings'";

// Writing a key that exists replaces its value instead of failing on the primary key.
constexpr const char* kUpsert = "INSERT INTO app_settings (key, value) VALUES (?1, ?2) "
                                "ON CONFLICT(key) DO UPDATE SET value = excluded.value";

constexpr const char* kSelect = "SELECT value FROM app_settings WHERE key = ?1";

constexpr const char* kDelete = "DELETE FROM app_settings WHERE key = ?1";

// Whether the table is there; the settings' statements cannot be prepared without it.
std::expected<bool, CatalogError> has_table(Connection& db) {
  auto select = db.cached(kHasTable);
  if (!select) {
    return std::unexpected(select.error());
  }
  Statement& st = select->get();
  // The first reset starts the cached statement afresh whatever state it was left in. The second
  // reset ends its run after the single step.
  st.reset();
  auto row = st.step();
  st.reset();
  // The step answers whether a row came, which is true exactly when the table exists. An error
  // passes through.
  return row;
}

} // namespace

std::expected<void, CatalogError> ensure_settings_table(Connection& db) {
  auto there = has_table(db);
  // An error or an existing table ends here. Only a missing table goes on to CREATE, whose IF NOT
  // EXISTS also covers a table made in between.
  if (!there || *there) {
    return there ? std::expected<void, CatalogError>{} : std::unexpected(there.error());
  }
  return db.exec(kCreateTable);
}

std::expected<std::optional<std::string>, CatalogError> read_setting(Connection& db,
                                                                     std::string_view key) {
  auto there = has_table(db);
  // A missing table reads as no value, not as an error.
  if (!there || !*there) {
    return there ? std::expected<std::optional<std::string>, CatalogError>{}
                 : std::unexpected(there.error());
  }
  auto select = kept_statement(db, kSelect, key);
  if (!select) {
    return std::unexpected(select.error());
  }
  std::optional<std::string> value; // the key is the table's primary key: one row at most
  auto read = each_row(*select, [&](const Statement& row) { value = row.text_at(0); });
  if (!read) {
    return std::unexpected(read.error());
  }
  return value;
}

std::expected<void, CatalogError> write_setting(Connection& db, std::string_view key,
                                                std::string_view value) {
  // The table is ensured before the upsert is prepared, because preparing needs the table.
  if (auto table = ensure_settings_table(db); !table) {
    return table;
  }
  auto upsert = db.cached(kUpsert);
  if (!upsert) {
    return std::unexpected(upsert.error());
  }
  return upsert->get().run_with(key, value);
}

std::expected<void, CatalogError> delete_setting(Connection& db, std::string_view key) {
  auto there = has_table(db);
  // With no table there is nothing to delete, so this is a success.
  if (!there || !*there) {
    return there ? std::expected<void, CatalogError>{} : std::unexpected(there.error());
  }
  auto remove = db.cached(kDelete);
  if (!remove) {
    return std::unexpected(remove.error());
  }
  return remove->get().run_with(key);
}

} // namespace corvella::catalog::detail
