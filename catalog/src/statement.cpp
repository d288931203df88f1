/*
 * Wraps one prepared SQLite statement together with its connection handle. prepare creates it, the
 * bind functions fill its 1-based parameters, step moves through the rows, and the column readers
 * give a value of the current row only when the column holds exactly the asked storage type.
 * Errors come back as CatalogError carrying SQLite's message. A Statement owns its sqlite3_stmt
 * and finalizes it on destruction or move-assignment; a move leaves the source holding a null
 * statement, which sqlite3_finalize accepts.
 */
#include "corvella/catalog/statement.h"

namespace corvella::catalog {

std::expected<Statement, CatalogError> Statement::prepare(Connection& db, std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  const int rc =
      sqlite3_prepare_v2(db.handle(), sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (rc != SQLITE_OK) {
    return std::unexpected(CatalogError::database(db.last_error()));
  }
  // SQL that holds only white space or comments prepares with SQLITE_OK but gives no statement, so
  // that case is turned into an error here.
  if (stmt == nullptr) {
    return std::unexpected(CatalogError::database("no SQL statement to prepare"));
  }
  return Statement(db.handle(), stmt);
}

Statement::Statement(Statement&& other) noexcept
    : db_(other.db_), stmt_(std::exchange(other.stmt_, nullptr)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    sqlite3_finalize(stmt_);
    db_ = other.db_;
    stmt_ = std::exchange(other.stmt_, nullptr);
  }
  return *this;
}

Statement::~Statement() {
  sqlite3_finalize(stmt_);
}

std::expected<void, CatalogError> Statement::check_bind(int rc) const {
  if (rc != SQLITE_OK) {
    return std::unexpected(CatalogError::database(sqlite3_errmsg(db_)));
  }
  return {};
}

std::expected<void, CatalogError> Statement::bind_int64(int position, std::int64_t value) {
  return check_bind(sqlite3_bind_int64(stmt_, position, value));
}

std::expected<void, CatalogError> Statement::bind_text(int position, std::string_view value) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so `value` does not have to outlive the binding.
  return check_bind(sqlite3_bind_text64(stmt_, position, value.data(), value.size(),
                                        SQLITE_TRANSIENT, SQLITE_UTF8));
}

std::expected<void, CatalogError> Statement::bind_column(int position, const Statement& from,
                                                         int column) {
  // Copies the value from `from`'s current row with its storage type kept, so `from` must be
  // positioned on a row when this is called.
  return check_bind(sqlite3_bind_value(stmt_, position, sqlite3_column_value(from.stmt_, column)));
}

std::expected<void, CatalogError> Statement::bind_null(int position) {
  return check_bind(sqlite3_bind_null(stmt_, position));
}

std::expected<bool, CatalogError> Statement::step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) {
    return true;
  }
  if (rc == SQLITE_DONE) {
    return false;
  }
  return std::unexpected(CatalogError::database(sqlite3_errmsg(db_)));
}

// Steps until done and discards any rows; the reset on both paths lets the statement run again,
// and because reset does not clear bindings, the same arguments stay bound.
std::expected<void, CatalogError> Statement::run() {
  while (true) {
    auto has_row = step();
    if (!has_row) {
      sqlite3_reset(stmt_);
      return std::unexpected(has_row.error());
    }
    if (!*has_row) {
      break;
    }
  }
  sqlite3_reset(stmt_);
  return {};
}

// Unlike run, this also sets every parameter back to NULL, so a later run must bind again.
void Statement::reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

bool Statement::column_is(int column, int type) const {
  // A column outside the row's range reads as "not this type" instead of being passed on to
  // SQLite.
  return column >= 0 && column < sqlite3_column_count(stmt_) &&
         sqlite3_column_type(stmt_, column) == type;
}

std::optional<std::int64_t> Statement::int64_at(int column) const {
  if (!column_is(column, SQLITE_INTEGER)) {
    return std::nullopt;
  }
  return sqlite3_column_int64(stmt_, column);
}

bool Statement::text_into(int column, std::string& out) const {
  if (!column_is(column, SQLITE_TEXT)) {
    return false;
  }
  // The text is fetched before its byte count, the order SQLite documents for getting the size of
  // the converted text; a null pointer is read as the empty string.
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  const int size = sqlite3_column_bytes(stmt_, column);
  out.assign(text != nullptr ? text : "", static_cast<std::size_t>(size));
  return true;
}

std::optional<std::string> Statement::text_at(int column) const {
  std::string text;
  if (!text_into(column, text)) {
    return std::nullopt;
  }
  return text;
}

// There are three outcomes: NULL gives an empty inner optional, text gives the text, and any other
// type gives an empty outer optional.
std::optional<std::optional<std::string>> Statement::optional_text_at(int column) const {
  if (column_is(column, SQLITE_NULL)) {
    return std::optional<std::string>{};
  }
  auto text = text_at(column);
  if (!text) {
    return std::nullopt;
  }
  return std::optional<std::string>{std::move(*text)};
}

// Only an integer column reads as a bool: 0 is false and any other value, 2 for example, is true.
std::optional<bool> Statement::bool_at(int column) const {
  auto value = int64_at(column);
  if (!value) {
    return std::nullopt;
  }
  return *value != 0;
}

// Reads only the first row and leaves the statement on it; callers reset it themselves, as
// set_version_default does.
std::expected<std::int64_t, CatalogError> query_int64(Statement& statement) {
  auto has_row = statement.step();
  if (!has_row) {
    return std::unexpected(has_row.error());
  }
  if (!*has_row) {
    return std::unexpected(CatalogError::database("Query returned no rows"));
  }
  auto value = statement.int64_at(0);
  if (!value) {
    return std::unexpected(CatalogError::database("query value is not an integer"));
  }
  return *value;
}

} // namespace corvella::catalog
