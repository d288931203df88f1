/*
 * Opens catalog connections and turns catalog errors into plain text. open_initialized_catalog
 * adds schema setup to a plain open. get_conn keeps one cached connection in DbState and replaces
 * it when the file underneath was replaced. checkpoint_catalog truncates the write-ahead log
 * through a short-lived connection.
 */
#include "corvella/host/library/catalog_connection.h"

#include "corvella/catalog/schema.h"
#include "corvella/catalog/statement.h"
#include "corvella/host/library/app_settings.h"

#include <optional>
#include <system_error>

namespace corvella::host {

std::expected<catalog::Connection, std::string>
open_catalog_connection(const std::filesystem::path& db_path,
                        const catalog::ConnectionOptions& options) {
  auto conn = catalog::Connection::open(db_path.string(), options);
  if (!conn) {
    return std::unexpected(std::move(conn.error().detail));
  }
  return std::move(*conn);
}

std::expected<catalog::Connection, std::string>
open_initialized_catalog(const std::filesystem::path& db_path,
                         const catalog::ConnectionOptions& options) {
  auto conn = open_catalog_connection(db_path, options);
  if (!conn) {
    return conn;
  }
  if (auto schema = catalog::init_database(*conn); !schema) {
    return std::unexpected(schema.error().message());
  }
  return conn;
}

std::expected<std::reference_wrapper<catalog::Connection>, std::string> get_conn(DbState& db) {
  // A connection whose file was replaced is dropped, so the code below opens the file now at that
  // path.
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
  // The connection is cached only after both the schema and the settings table succeed, so a
  // failure leaves db.conn empty and the next call tries again.
  db.conn.emplace(std::move(*opened));
  return std::ref(*db.conn);
}

std::expected<void, std::string> checkpoint_catalog(const std::filesystem::path& db_path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(db_path, ec)) {
    return std::unexpected("no catalog file at " + db_path.string());
  }
  // A zero busy timeout makes the checkpoint fail at once instead of waiting while another
  // connection holds a lock.
  auto conn = open_catalog_connection(db_path, {.busy_timeout = std::chrono::milliseconds(0)});
  if (!conn) {
    return std::unexpected(std::move(conn.error()));
  }
  auto checkpoint = catalog::Statement::prepare(*conn, "PRAGMA wal_checkpoint(TRUNCATE)");
  if (!checkpoint) {
    return std::unexpected(std::move(checkpoint.error().detail));
  }
  auto row = checkpoint->step();
  if (!row) {
    return std::unexpected(std::move(row.error().detail));
  }
  // The row's first column is 1 when the checkpoint could not finish for other connections.
  if (*row && checkpoint->int64_at(0) != std::optional<std::int64_t>(0)) {
    return std::unexpected(std::string("the log stayed busy"));
  }
  return {};
}

} // namespace corvella::host
