// CatalogError: the error of every catalog operation.
//
// A closed set of five kinds; each wraps the text of the error it came from and shows as a fixed
// prefix followed by that text ("Database error: no such table: songs"). Plain value, any thread.
#pragma once

#include "corvella/support/message_format.h"

#include <string>
#include <utility>

namespace corvella::catalog {

struct CatalogError {
  enum class Kind {
    Io,             // an operating-system I/O error
    Database,       // SQLite's message or the wrapper's own
    DirectoryWalk,  // the recursive directory walker
    Zip,            // the zip archive reader
    NotInitialized, // a text
  };

  Kind kind = Kind::Database;
  std::string detail; // the wrapped error's own text

  static CatalogError io(std::string text) { return {Kind::Io, std::move(text)}; }
  static CatalogError database(std::string text) { return {Kind::Database, std::move(text)}; }
  static CatalogError directory_walk(std::string text) {
    return {Kind::DirectoryWalk, std::move(text)};
  }
  static CatalogError zip(std::string text) { return {Kind::Zip, std::move(text)}; }
  static CatalogError not_initialized(std::string text) {
    return {Kind::NotInitialized, std::move(text)};
  }

  // The text shown to the user: the kind's prefix followed by `detail`.
  [[nodiscard]] std::string message() const;

  friend bool operator==(const CatalogError&, const CatalogError&) = default;
};

// True when `error` is a wait for the database's lock that ran out (SQLite's "database is locked"
// after the busy timeout): another writer held it that long, and the same work may succeed later.
[[nodiscard]] bool is_lock_timeout(const CatalogError& error);

// The failure of work ended because its connection's stop was asked for (see ConnectionOptions):
// SQLite's "interrupted", as a statement it interrupts fails.
[[nodiscard]] CatalogError interrupted_error();

} // namespace corvella::catalog
