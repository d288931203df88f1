#include "corvella/catalog/connection.h"

#include "busy_wait.h"
#include "corvella/catalog/statement.h"

#include <cerrno>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <utility>

namespace corvella::catalog {

namespace {

// Within this process, a missing database file is created (after its leftovers are removed) by
// one connection at a time, so that no connection removes the "-wal" of a file another one has
// just created.
std::mutex& creation_mutex() {
  static std::mutex mutex;
  return mutex;
}

// A path that names the database file itself: no URI, no in-memory or temporary database.
bool is_plain_path(const std::string& path) {
  return !path.empty() && path != ":memory:" && !path.starts_with("file:");
}

// The "-wal" and "-shm" files of a database file that is missing belong to a removed file
// (connections may still be open on it): the new file must start without them.
void remove_leftovers_of_missing(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 || errno != ENOENT) {
    return;
  }
  ::unlink((path + "-wal").c_str());
  ::unlink((path + "-shm").c_str());
}

// SQLite counts every allocation into process-wide statistics behind one mutex while its memory
// status is on (its default), so connections on different threads (the watcher's, a scan's, the
// page's commands) wait for one another at each allocation: a move of every stored path took
// twice as long beside a search repeated on another thread. Nothing here reads those statistics.
// Set before the first connection of the process, while SQLite is not yet initialised (when
// something else initialised it first, SQLite refuses the setting and keeps its default).
void configure_sqlite_once() {
  static std::once_flag configured;
  std::call_once(configured, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
}

} // namespace

// The kept statements, by their SQL text.
struct Connection::StatementCache {
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const {
      return std::hash<std::string_view>{}(text);
    }
  };
  std::unordered_map<std::string, Statement, Hash, std::equal_to<>> statements;
};

Connection::Connection(sqlite3* db, std::optional<FileIdentity> file,
                       std::unique_ptr<detail::BusyWait> busy_wait)
    : db_(db), file_(file), busy_wait_(std::move(busy_wait)) {}

std::expected<Connection::FileIdentity, int> Connection::identity_of(const char* path) {
  struct stat st {};
  if (::stat(path, &st) != 0) {
    return std::unexpected(errno);
  }
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

std::expected<Connection, CatalogError> Connection::open(const std::string& path,
                                                         const ConnectionOptions& options) {
  sqlite3* db = nullptr;
  const int flags =
      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  configure_sqlite_once();
  int rc = SQLITE_OK;
  {
    const std::lock_guard lock(creation_mutex());
    if (is_plain_path(path)) {
      remove_leftovers_of_missing(path);
    }
    rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  }
  if (rc != SQLITE_OK) {
    std::string message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close(db);
    return std::unexpected(CatalogError::database(std::move(message)));
  }
  sqlite3_extended_result_codes(db, 1);
  auto busy_wait = std::make_unique<detail::BusyWait>(options.busy_timeout, options.stop);
  detail::install_busy_wait(db, *busy_wait);
  std::optional<FileIdentity> file;
  if (const char* name = sqlite3_db_filename(db, "main"); name != nullptr && *name != '\0') {
    if (auto identity = identity_of(name)) {
      file = *identity;
    }
  }
  return Connection(db, file, std::move(busy_wait));
}

Connection::Connection(Connection&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), file_(other.file_), cache_(std::move(other.cache_)),
      busy_wait_(std::move(other.busy_wait_)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    close();
    db_ = std::exchange(other.db_, nullptr);
    file_ = other.file_;
    cache_ = std::move(other.cache_);
    busy_wait_ = std::move(other.busy_wait_);
  }
  return *this;
}

Connection::~Connection() {
  close();
}

void Connection::close() {
  cache_.reset(); // the kept statements go before their connection
  sqlite3_close_v2(db_);
  db_ = nullptr;
}

std::expected<std::reference_wrapper<Statement>, CatalogError>
Connection::cached(std::string_view sql) {
  if (!cache_) {
    cache_ = std::make_unique<StatementCache>();
  }
  if (auto found = cache_->statements.find(sql); found != cache_->statements.end()) {
    return std::ref(found->second);
  }
  auto prepared = Statement::prepare(*this, sql);
  if (!prepared) {
    return std::unexpected(prepared.error());
  }
  return std::ref(cache_->statements.emplace(std::string(sql), std::move(*prepared)).first->second);
}

bool Connection::file_replaced() const {
  if (db_ == nullptr || !file_) {
    return false;
  }
  const char* name = sqlite3_db_filename(db_, "main");
  if (name == nullptr) {
    return false;
  }
  const auto identity = identity_of(name);
  if (!identity) {
    return identity.error() == ENOENT || identity.error() == ENOTDIR;
  }
  return *identity != *file_;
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

bool Connection::stop_requested() const {
  return busy_wait_ && busy_wait_->stop.stop_requested();
}

bool Connection::autocommit() const {
  return sqlite3_get_autocommit(db_) != 0;
}

std::string Connection::last_error() const {
  return sqlite3_errmsg(db_);
}

} // namespace corvella::catalog
