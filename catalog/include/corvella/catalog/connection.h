// Connection: an owned SQLite connection (RAII over sqlite3*).
//
// `open` makes a connection the way the host uses them: read-write, creating the file when it is
// missing, URI file names allowed, no SQLite connection mutex, extended result codes and the busy
// timeout of its options, 5000 ms unless told otherwise (the locked database is polled every
// millisecond, so that writers beside a long import get their turn between its transactions).
// Catalog operations borrow a connection for one call and never keep it. One thread uses a
// connection at a time. Movable, not copyable.
//
// A database file removed (or replaced) while connections to it are open: a connection notes
// which file it opened, so that one kept across calls can tell, with `file_replaced`, that its
// path now names another file or none, and be closed and opened again. A connection that
// creates the file anew first removes the old file's leftover "-wal" and "-shm" (SQLite would
// otherwise share that shared-memory file between the removed file's connections and the new
// file's, within this process, and each would read the other's log); connections still open on
// the removed file go on with it alone, and SQLite closes them without a checkpoint, so they
// leave the new file's "-wal" and "-shm" alone.
#pragma once

#include "corvella/catalog/catalog_error.h"

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <sqlite3.h>
#include <stop_token>
#include <string>
#include <string_view>

namespace corvella::catalog {

class Statement;

namespace detail {
struct BusyWait;
}

// How a connection behaves, fixed when it opens. Every field has the default the program uses,
// so `{}` opens a connection the usual way and a caller names only what it changes.
struct ConnectionOptions {
  // How long a statement waits for a database locked by another connection before it fails
  // with "database is locked" (see is_lock_timeout in catalog_error.h).
  std::chrono::milliseconds busy_timeout{5000};
  // Once a stop is asked for, the work on the connection ends as soon as it can: a wait for a
  // locked database gives up at once, and a running statement is interrupted (it fails with
  // SQLite's "interrupted", rolling back its transaction), so is every later one. For a job that
  // is being stopped from another thread; none by default.
  std::stop_token stop{};
};

class Connection {
public:
  // Opens (or creates) the database file at `path` ("file:" URIs and ":memory:" work too).
  [[nodiscard]] static std::expected<Connection, CatalogError>
  open(const std::string& path, const ConnectionOptions& options = {});

  Connection(Connection&& other) noexcept;
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  // Runs a batch of SQL statements with sqlite3_exec, one after another; the first failing
  // statement ends the batch and its message is returned as a Database error.
  [[nodiscard]] std::expected<void, CatalogError> exec(const std::string& sql);

  // The statement for `sql`, prepared on this connection at its first use and kept until the
  // connection closes, so that work done again and again (imports, counts) prepares nothing.
  // REQUIRES: the caller resets it when done with it (Statement::run does), and no two users
  // hold the same statement at once.
  [[nodiscard]] std::expected<std::reference_wrapper<Statement>, CatalogError>
  cached(std::string_view sql);

  // True when no transaction is open on the connection.
  [[nodiscard]] bool autocommit() const;

  // True once the stop of the connection's options has been asked for: work that is only worth
  // doing for a job that goes on (merging the full-text index after a bulk import) is skipped.
  [[nodiscard]] bool stop_requested() const;

  // SQLite's message for the most recent failure on this connection.
  [[nodiscard]] std::string last_error() const;

  // True when the file at the path this connection opened is no longer the file it opened (it
  // was removed, or another file took its name). Always false for an in-memory database.
  [[nodiscard]] bool file_replaced() const;

  [[nodiscard]] sqlite3* handle() const { return db_; }

private:
  // The device and inode of an open database file.
  struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
  };

  struct StatementCache;

  Connection(sqlite3* db, std::optional<FileIdentity> file,
             std::unique_ptr<detail::BusyWait> busy_wait);
  // The identity of the file at `path`, or the errno of the stat that failed.
  [[nodiscard]] static std::expected<FileIdentity, int> identity_of(const char* path);
  void close();

  sqlite3* db_ = nullptr;
  std::optional<FileIdentity> file_;      // none for an in-memory database
  std::unique_ptr<StatementCache> cache_; // made at the first `cached`
  // What the busy handler of `db_` reads while it waits; at a fixed address for the handler.
  std::unique_ptr<detail::BusyWait> busy_wait_;
};

} // namespace corvella::catalog
