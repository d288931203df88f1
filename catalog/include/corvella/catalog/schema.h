// The catalog's database schema and `init_database`, which brings a connection up to it.
//
// Every statement is "IF NOT EXISTS": an existing table, index or trigger is left as it is, so
// running it again changes nothing. There is no schema version and no migration. Run it on
// every connection before any other catalog call (the synchronous level is per connection).
#pragma once

#include "corvella/catalog/catalog_error.h"
#include "corvella/catalog/connection.h"

#include <expected>

namespace corvella::catalog {

// Switches the file to write-ahead logging with synchronous=NORMAL, then creates the schema.
// The first failing statement ends the call with its Database error; earlier ones stay applied.
[[nodiscard]] std::expected<void, CatalogError> init_database(Connection& db);

} // namespace corvella::catalog
