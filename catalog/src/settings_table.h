// The rows of the key/value table "app_settings" (key TEXT PRIMARY KEY, value TEXT NOT NULL), on
// the borrowed connection, with statements it keeps. A missing table reads as no rows.
#pragma once

#include "corvella/catalog/catalog_error.h"
#include "corvella/catalog/connection.h"

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace corvella::catalog::detail {

// Creates the table when it is missing.
[[nodiscard]] std::expected<void, CatalogError> ensure_settings_table(Connection& db);

// The value of `key`; nothing when the table or the row is missing, or the value is no text.
[[nodiscard]] std::expected<std::optional<std::string>, CatalogError>
read_setting(Connection& db, std::string_view key);

// Inserts or replaces the row of `key`, the table ensured first.
[[nodiscard]] std::expected<void, CatalogError> write_setting(Connection& db, std::string_view key,
                                                              std::string_view value);

// Deletes the row of `key`, if the table is there.
[[nodiscard]] std::expected<void, CatalogError> delete_setting(Connection& db,
                                                               std::string_view key);

} // namespace corvella::catalog::detail
