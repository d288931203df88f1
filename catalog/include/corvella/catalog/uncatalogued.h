// What a listing of the library found that the catalog does not hold as it is: the check the
// folder watcher makes after it lost events, so that it imports only what it missed.
//
// Borrows the caller's initialised connection (in autocommit mode); the caller's thread.
#pragma once

#include "corvella/catalog/catalog_error.h"
#include "corvella/catalog/connection.h"
#include "corvella/catalog/import.h"
#include "corvella/catalog/song.h"

#include <expected>
#include <vector>

namespace corvella::catalog {

// The entries, scanned in `scanned`, with no song at the path an import writes them to (for the
// library folder saved in the catalog, read once, in a read transaction; see import.h), or whose
// song there has another size or CD+G path; in their order, with their paths as given.
[[nodiscard]] std::expected<std::vector<SongEntry>, CatalogError>
uncatalogued(Connection& db, std::vector<SongEntry> entries, const ScannedFolder& scanned);

} // namespace corvella::catalog
