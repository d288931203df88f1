/*
 * Ends transactions on the connection: roll_back discards the transaction and returns the given
 * error, while commit rolls back only when a failed COMMIT left the transaction open.
 */
#include "transaction.h"

namespace corvella::catalog {

std::unexpected<CatalogError> roll_back(Connection& db, CatalogError error) {
  (void)db.exec("ROLLBACK");
  return std::unexpected(std::move(error));
}

std::expected<void, CatalogError> commit(Connection& db) {
  auto committed = db.exec("COMMIT");
  // autocommit() being false means the failed COMMIT left the transaction still open, as a busy
  // database can.
  if (!committed && !db.autocommit()) {
    return roll_back(db, std::move(committed.error()));
  }
  return committed;
}

} // namespace corvella::catalog
