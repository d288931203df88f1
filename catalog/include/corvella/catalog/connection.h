// Connection: an owned SQLite connection (RAII over sqlite3*).
//
// `open` makes a connection the way the host uses them: read-write, creating the file when it is
// missing, URI file names allowed, no SQLite connection mutex, extended result codes and a busy
// timeout of 5000 ms (the locked database is polled every millisecond, so that writers beside a
// long import get their turn between its transactions). Catalog operations borrow a connection for
// one call and never keep it. One thread uses a connection at a time. Movable, not copyable.
#pragma once

#include "corvella/catalog/catalog_error.h"

#include <expected>
#include <sqlite3.h>
#include <string>
#include <string_view>

namespace corvella::catalog {

class Connection {
public:
  // Opens (or creates) the database file at `path` ("file:" URIs and ":memory:" work too).
  [[nodiscard]] static std::expected<Connection, CatalogError> open(const std::string& path);

  Connection(Connection&& other) noexcept;
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  // Runs a batch of SQL statements with sqlite3_exec, one after another; the first failing
  // statement ends the batch and its message is returned as a Database error.
  [[nodiscard]] std::expected<void, CatalogError> exec(const std::string& sql);

  // True when no transaction is open on the connection.
  [[nodiscard]] bool autocommit() const;

  // SQLite's message for the most recent failure on this connection.
  [[nodiscard]] std::string last_error() const;

  [[nodiscard]] sqlite3* handle() const { return db_; }

private:
  explicit Connection(sqlite3* db) : db_(db) {}

  sqlite3* db_ = nullptr;
};

} // namespace corvella::catalog
