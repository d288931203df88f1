// KeptStatement: one of the connection's kept statements (Connection::cached), borrowed for the
// length of one call, so that a query run again and again is prepared once per connection.
//
// The borrow starts with the statement reset and its bindings cleared, and ends (at the end of
// its scope, however the call ends: an error while binding or stepping, rows left unread) with
// both done again, so that no kept statement stays part way through its rows (which would hold a
// read open on the connection) or keeps a value the call bound. One borrow of a statement at a
// time, on the connection's one thread at a time (Connection::cached). Movable, not copyable.
#pragma once

#include "corvella/catalog/catalog_error.h"
#include "corvella/catalog/connection.h"
#include "corvella/catalog/statement.h"

#include <expected>
#include <string_view>
#include <utility>

namespace corvella::catalog {

class KeptStatement {
public:
  // The connection's statement for `sql`, prepared at its first use; a failure to prepare is
  // returned (and nothing kept, so the next call prepares again).
  [[nodiscard]] static std::expected<KeptStatement, CatalogError> borrow(Connection& db,
                                                                         std::string_view sql) {
    auto kept = db.cached(sql);
    if (!kept) {
      return std::unexpected(kept.error());
    }
    kept->get().reset();
    return KeptStatement(kept->get());
  }

  KeptStatement(KeptStatement&& other) noexcept
      : statement_(std::exchange(other.statement_, nullptr)) {}
  KeptStatement& operator=(KeptStatement&&) = delete;
  KeptStatement(const KeptStatement&) = delete;
  KeptStatement& operator=(const KeptStatement&) = delete;
  ~KeptStatement() {
    if (statement_ != nullptr) {
      statement_->reset();
    }
  }

  [[nodiscard]] Statement& operator*() const { return *statement_; }
  [[nodiscard]] Statement* operator->() const { return statement_; }

private:
  explicit KeptStatement(Statement& statement) : statement_(&statement) {}

  Statement* statement_; // owned by the connection's cache; null once moved from
};

} // namespace corvella::catalog
