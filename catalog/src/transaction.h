// Transaction steps shared by the operations that group their writes. They send plain "BEGIN"
// (or "BEGIN IMMEDIATE"), "COMMIT" and "ROLLBACK" on the borrowed connection.
#pragma once

#include "corvella/catalog/catalog_error.h"
#include "corvella/catalog/connection.h"

#include <expected>
#include <string>

namespace corvella::catalog {

// Sends "ROLLBACK" (its own error is ignored) and returns `error`, the first failure.
[[nodiscard]] std::unexpected<CatalogError> roll_back(Connection& db, CatalogError error);

// Sends "COMMIT". When it fails and the connection is still inside the transaction, sends
// "ROLLBACK" too, so that the borrowed connection is left in autocommit mode; returns the
// COMMIT's error.
[[nodiscard]] std::expected<void, CatalogError> commit(Connection& db);

// Runs `body` between `begin_sql` and "COMMIT". A failed begin returns its error as it is; a
// failure of `body` rolls back and returns that failure.
template <class Body>
[[nodiscard]] std::expected<void, CatalogError>
in_transaction(Connection& db, const std::string& begin_sql, Body&& body) {
  if (auto begun = db.exec(begin_sql); !begun) {
    return begun;
  }
  if (std::expected<void, CatalogError> done = body(); !done) {
    return roll_back(db, std::move(done.error()));
  }
  return commit(db);
}

} // namespace corvella::catalog
