#include "corvella/host/library/app_settings.h"

#include "corvella/catalog/schema.h"
#include "corvella/catalog/statement.h"
#include "corvella/host/library/catalog_connection.h"
#include "corvella/support/utf8.h"

namespace corvella::host {

namespace {

constexpr const char* kCreateTable = "CREATE TABLE IF NOT EXISTS app_settings (\n"
                                     "    key   TEXT PRIMARY KEY,\n"
                                     "    value TEXT NOT NULL\n"
                                     ")";

constexpr const char* kUpsert = "INSERT INTO app_settings (key, value) VALUES (?1, ?2) "
                                "ON CONFLICT(key) DO UPDATE SET value = excluded.value";

constexpr const char* kSelect = "SELECT value FROM app_settings WHERE key = ?1";

constexpr const char* kDelete = "DELETE FROM app_settings WHERE key = ?1";

// The SQLite text of a catalog-layer failure, without the kind's prefix.
std::unexpected<std::string> sqlite_text(catalog::CatalogError error) {
  return std::unexpected(std::move(error.detail));
}

std::optional<std::string> read_setting(catalog::Connection& db, std::string_view key) {
  auto select = catalog::Statement::prepare(db, kSelect);
  if (!select || !select->bind(1, std::string(key))) {
    return std::nullopt;
  }
  const auto row = select->step();
  if (!row || !*row) {
    return std::nullopt;
  }
  return select->text_at(0);
}

} // namespace

std::expected<void, std::string> ensure_app_settings_table(catalog::Connection& db) {
  if (auto done = db.exec(kCreateTable); !done) {
    return sqlite_text(std::move(done.error()));
  }
  return {};
}

std::expected<void, std::string> save_library_path_to_conn(catalog::Connection& db,
                                                           const std::filesystem::path& folder) {
  if (auto table = ensure_app_settings_table(db); !table) {
    return table;
  }
  auto upsert = catalog::Statement::prepare(db, kUpsert);
  if (!upsert) {
    return sqlite_text(std::move(upsert.error()));
  }
  const std::string text = support::utf8_lossy(folder.native());
  if (auto bound = upsert->bind_all(std::string(kLibraryPathKey), text); !bound) {
    return sqlite_text(std::move(bound.error()));
  }
  if (auto ran = upsert->run(); !ran) {
    return sqlite_text(std::move(ran.error()));
  }
  return {};
}

std::expected<void, std::string> save_paths_moving(catalog::Connection& db, bool moving) {
  if (auto table = ensure_app_settings_table(db); !table) {
    return table;
  }
  auto statement = catalog::Statement::prepare(db, moving ? kUpsert : kDelete);
  if (!statement) {
    return sqlite_text(std::move(statement.error()));
  }
  auto ran = moving ? statement->run_with(std::string(kPathsMovingKey), std::string("1"))
                    : statement->run_with(std::string(kPathsMovingKey));
  if (!ran) {
    return sqlite_text(std::move(ran.error()));
  }
  return {};
}

bool read_paths_moving(catalog::Connection& db) {
  auto select = catalog::Statement::prepare(db, kSelect);
  if (!select || !select->bind(1, std::string(kPathsMovingKey))) {
    return true;
  }
  const auto row = select->step();
  return !row || *row;
}

std::optional<std::filesystem::path> read_library_path(catalog::Connection& db) {
  auto value = read_setting(db, kLibraryPathKey);
  if (!value) {
    return std::nullopt;
  }
  return std::filesystem::path(std::move(*value));
}

std::optional<std::filesystem::path>
load_persisted_library_path(const std::filesystem::path& db_path) {
  auto db = open_catalog_connection(db_path);
  if (!db || !catalog::init_database(*db) || !ensure_app_settings_table(*db)) {
    return std::nullopt;
  }
  return read_library_path(*db);
}

} // namespace corvella::host
