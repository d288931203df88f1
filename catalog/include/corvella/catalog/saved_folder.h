// The library folder saved in the catalog: the folder every stored song path is written for
// (relative to it, or in full for a file outside it; see path_rebase.h). It is a row of the
// key/value table "app_settings" (key "library_path", the folder's path as text, invalid UTF-8
// becoming U+FFFD), which the host also reads, so that the folder survives a restart. Imports
// read it in each of their transactions (see import.h) and a change of folder writes it (see
// folder_change.h), each in its own transactions.
//
// Borrows the caller's connection for the call; the caller's thread.
#pragma once

#include "corvella/catalog/catalog_error.h"
#include "corvella/catalog/connection.h"

#include <expected>
#include <filesystem>
#include <optional>

namespace corvella::catalog {

inline constexpr const char* kLibraryPathKey = "library_path";

// Creates the table "app_settings" when it is missing.
[[nodiscard]] std::expected<void, CatalogError> ensure_settings_table(Connection& db);

// The folder saved on `db` as it was written; nothing when none is (no row, or no table).
[[nodiscard]] std::expected<std::optional<std::filesystem::path>, CatalogError>
saved_library_folder(Connection& db);

// Ensures the table, then saves `folder` as the library folder (inserted or replaced).
[[nodiscard]] std::expected<void, CatalogError>
save_library_folder(Connection& db, const std::filesystem::path& folder);

} // namespace corvella::catalog
