#include "corvella/catalog/connection.h"

#include "busy_wait.h"

#include <utility>

namespace corvella::catalog {

std::expected<Connection, CatalogError> Connection::open(const std::string& path) {
  sqlite3* db = nullptr;
  const int flags =
      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    std::string message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close(db);
    return std::unexpected(CatalogError::database(std::move(message)));
  }
  sqlite3_extended_result_codes(db, 1);
  detail::install_busy_wait(db);
  return Connection(db);
}

Connection::Connection(Connection&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    sqlite3_close_v2(db_);
    db_ = std::exchange(other.db_, nullptr);
  }
  return *this;
}

Connection::~Connection() {
  sqlite3_close_v2(db_);
}

std::expected<void, CatalogError> Connection::exec(const std::string& sql) {
  char* raw_message = nullptr;
  const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &raw_message);
  if (rc == SQLITE_OK) {
    return {};
  }
  std::string message = raw_message != nullptr ? raw_message : sqlite3_errstr(rc);
  sqlite3_free(raw_message);
  return std::unexpected(CatalogError::database(std::move(message)));
}

bool Connection::autocommit() const {
  return sqlite3_get_autocommit(db_) != 0;
}

std::string Connection::last_error() const {
  return sqlite3_errmsg(db_);
}

} // namespace corvella::catalog
