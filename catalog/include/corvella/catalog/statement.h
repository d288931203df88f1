// Statement: one prepared SQLite statement (RAII over sqlite3_stmt*), with positional binding
// and strict typed column reads.
//
// Borrows the connection it was prepared on; the connection must outlive the statement. Column
// reads are strict: an integer read takes only an SQLite integer value, a text read only a text
// value, an optional text read NULL or text, a boolean read an integer (non-zero is true). A
// column of another type, or past the end of the row, reads as nothing. Movable, not copyable.
#pragma once

#include "corvella/catalog/catalog_error.h"
#include "corvella/catalog/connection.h"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <sqlite3.h>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace corvella::catalog {

class Statement {
public:
  // Prepares the first statement of `sql` on `db`.
  [[nodiscard]] static std::expected<Statement, CatalogError> prepare(Connection& db,
                                                                      std::string_view sql);

  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  // Binds `value` to parameter `position` (from 1): integers as signed 64-bit, texts as text,
  // an absent optional text and nullptr as NULL.
  template <class T>
  [[nodiscard]] std::expected<void, CatalogError> bind(int position, const T& value);

  // Binds the value of column `column` of the current row of `from`, whatever its type, to
  // parameter `position`.
  [[nodiscard]] std::expected<void, CatalogError> bind_column(int position, const Statement& from,
                                                              int column);

  // Binds the values to parameters 1, 2, ... in order; stops at the first failure.
  template <class... Ts>
  [[nodiscard]] std::expected<void, CatalogError> bind_all(const Ts&... values) {
    std::expected<void, CatalogError> result;
    int position = 0;
    (void)(((result = bind(++position, values)).has_value() && ...));
    return result;
  }

  // Steps to the next row: true when a row is there, false when the statement is done.
  [[nodiscard]] std::expected<bool, CatalogError> step();

  // Steps until the statement is done, then resets it (bindings stay) for another run.
  [[nodiscard]] std::expected<void, CatalogError> run();

  // Resets the statement, binds the values to parameters 1, 2, ... and runs it; a failed bind
  // runs nothing.
  template <class... Ts>
  [[nodiscard]] std::expected<void, CatalogError> run_with(const Ts&... values) {
    reset();
    if (auto bound = bind_all(values...); !bound) {
      return bound;
    }
    return run();
  }

  // Resets the statement to its start and clears its bindings.
  void reset();

  [[nodiscard]] std::optional<std::int64_t> int64_at(int column) const;
  [[nodiscard]] std::optional<std::string> text_at(int column) const;
  // Reads a text column into `out`, reusing its storage; false, `out` unchanged, when the column
  // does not read as text.
  [[nodiscard]] bool text_into(int column, std::string& out) const;
  [[nodiscard]] std::optional<std::optional<std::string>> optional_text_at(int column) const;
  [[nodiscard]] std::optional<bool> bool_at(int column) const;

private:
  Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}

  [[nodiscard]] std::expected<void, CatalogError> check_bind(int rc) const;
  [[nodiscard]] std::expected<void, CatalogError> bind_int64(int position, std::int64_t value);
  [[nodiscard]] std::expected<void, CatalogError> bind_text(int position, std::string_view value);
  [[nodiscard]] std::expected<void, CatalogError> bind_null(int position);
  [[nodiscard]] bool column_is(int column, int type) const;

  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
};

template <class T> std::expected<void, CatalogError> Statement::bind(int position, const T& value) {
  if constexpr (std::same_as<T, std::nullptr_t>) {
    return bind_null(position);
  } else if constexpr (std::same_as<T, std::optional<std::string>>) {
    return value ? bind_text(position, *value) : bind_null(position);
  } else if constexpr (std::convertible_to<const T&, std::string_view>) {
    return bind_text(position, std::string_view(value));
  } else {
    static_assert(std::integral<T> && !std::same_as<T, bool>, "bind takes integers or texts");
    return bind_int64(position, static_cast<std::int64_t>(value));
  }
}

// Reads every result row with `read_row`: either `(const Statement&) -> std::optional<Row>`, or
// `(const Statement&, Row& out) -> bool`, which reads into a row made in its place in the list
// (no row moved). Room for `expected` rows is made first. A row that does not read is left out;
// an error while stepping ends the list there, quietly.
template <class Row, class ReadRow>
[[nodiscard]] std::vector<Row> collect_rows(Statement& statement, ReadRow&& read_row,
                                            std::size_t expected = 0) {
  std::vector<Row> rows;
  rows.reserve(expected);
  while (true) {
    auto has_row = statement.step();
    if (!has_row || !*has_row) {
      break;
    }
    if constexpr (std::is_invocable_r_v<bool, ReadRow&, const Statement&, Row&>) {
      if (!read_row(std::as_const(statement), rows.emplace_back())) {
        rows.pop_back();
      }
    } else if (std::optional<Row> row = read_row(std::as_const(statement))) {
      rows.push_back(std::move(*row));
    }
  }
  return rows;
}

// Calls `visit(const Statement&)` on every result row, then resets the statement. An error while
// stepping resets it and is returned; the rows visited before it stay visited.
template <class Visit>
[[nodiscard]] std::expected<void, CatalogError> each_row(Statement& statement, Visit&& visit) {
  while (true) {
    auto has_row = statement.step();
    if (!has_row) {
      statement.reset();
      return std::unexpected(has_row.error());
    }
    if (!*has_row) {
      break;
    }
    visit(std::as_const(statement));
  }
  statement.reset();
  return {};
}

// The statement `db` keeps for `sql` (see Connection::cached), reset, with `values` bound to its
// parameters 1, 2, ... REQUIRES: as for `cached`, the caller resets it when done with it.
template <class... Ts>
[[nodiscard]] std::expected<std::reference_wrapper<Statement>, CatalogError>
kept_statement(Connection& db, std::string_view sql, const Ts&... values) {
  auto kept = db.cached(sql);
  if (!kept) {
    return kept;
  }
  kept->get().reset();
  if (auto bound = kept->get().bind_all(values...); !bound) {
    return std::unexpected(std::move(bound.error()));
  }
  return kept;
}

// Reads the first column of the first row as an integer. No row, or a value that is not an
// integer, is a Database error, as is a failure while stepping.
[[nodiscard]] std::expected<std::int64_t, CatalogError> query_int64(Statement& statement);

} // namespace corvella::catalog
