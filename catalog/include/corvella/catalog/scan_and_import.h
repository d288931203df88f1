// A library scan followed by its bulk import, in one call.
//
// Borrows the caller's initialised connection (autocommit mode) for the call; runs on the
// caller's thread (the scan's describing workers are started and joined inside).
#pragma once

#include "corvella/catalog/catalog_error.h"
#include "corvella/catalog/connection.h"

#include <cstddef>
#include <expected>
#include <filesystem>

namespace corvella::catalog {

// Scans `library` (see scanner.h) and imports every entry found with `insert_songs_batch`.
// Returns the number of scanned entries, or the import's error.
[[nodiscard]] std::expected<std::size_t, CatalogError>
scan_and_import(Connection& db, const std::filesystem::path& library);

} // namespace corvella::catalog
