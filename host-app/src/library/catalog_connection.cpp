#include "corvella/host/library/catalog_connection.h"

#include "corvella/catalog/schema.h"
#include "corvella/host/library/app_settings.h"

namespace corvella::host {

std::expected<catalog::Connection, std::string>
open_catalog_connection(const std::filesystem::path& db_path) {
  auto conn = catalog::Connection::open(db_path.string());
  if (!conn) {
    return std::unexpected(std::move(conn.error().detail));
  }
  return std::move(*conn);
}

std::expected<catalog::Connection, std::string>
open_initialized_catalog(const std::filesystem::path& db_path) {
  auto conn = open_catalog_connection(db_path);
  if (!conn) {
    return conn;
  }
  if (auto schema = catalog::init_database(*conn); !schema) {
    return std::unexpected(schema.error().message());
  }
  return conn;
}

std::expected<std::reference_wrapper<catalog::Connection>, std::string> get_conn(DbState& db) {
  if (db.conn && db.conn->file_replaced()) {
    db.conn.reset();
  }
  if (db.conn) {
    return std::ref(*db.conn);
  }
  auto opened = open_initialized_catalog(db.db_path);
  if (!opened) {
    return std::unexpected(std::move(opened.error()));
  }
  if (auto settings = ensure_app_settings_table(*opened); !settings) {
    return std::unexpected(std::move(settings.error()));
  }
  db.conn.emplace(std::move(*opened));
  return std::ref(*db.conn);
}

} // namespace corvella::host
