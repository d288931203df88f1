/*
 * Turns a CatalogError into a message led by its kind, and builds or recognises the database
 * errors that carry SQLite's own text for a busy or an interrupted database.
 */
#include "corvella/catalog/catalog_error.h"

#include <fmt/format.h>
#include <sqlite3.h>

namespace corvella::catalog {

std::string CatalogError::message() const {
  switch (kind) {
  case Kind::Io:
    return fmt::format("I/O error: {}", detail);
  case Kind::Database:
    return fmt::format("Database error: {}", detail);
  case Kind::DirectoryWalk:
    return fmt::format("Directory walk error: {}", detail);
  case Kind::Zip:
    return fmt::format("ZIP error: {}", detail);
  case Kind::NotInitialized:
    return fmt::format("Not initialized: {}", detail);
  }
  return detail;
}

// A lock timeout is known only by its detail matching SQLite's generic busy text exactly, so a
// busy error worded any other way is not counted as one.
bool is_lock_timeout(const CatalogError& error) {
  return error.kind == CatalogError::Kind::Database && error.detail == sqlite3_errstr(SQLITE_BUSY);
}

CatalogError interrupted_error() {
  return CatalogError::database(sqlite3_errstr(SQLITE_INTERRUPT));
}

} // namespace corvella::catalog
