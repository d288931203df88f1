// Where an import writes the paths of entries scanned in a folder: for the library folder saved
// in the catalog (see saved_folder.h), read inside the caller's open transaction.
#pragma once

#include "corvella/catalog/catalog_error.h"
#include "corvella/catalog/connection.h"
#include "corvella/catalog/import.h"
#include "corvella/catalog/path_rebase.h"

#include <expected>
#include <optional>

namespace corvella::catalog::detail {

// The rebase from the scanned folder to the saved one; nothing when the paths are written as
// scanned: the saved folder is the scanned one, or none is saved (then, with
// WhenNoneSaved::SaveScanned, the scanned folder is saved in the open transaction).
[[nodiscard]] std::expected<std::optional<PathRebase>, CatalogError>
rebase_for_saved_folder(Connection& db, const ScannedFolder& scanned);

} // namespace corvella::catalog::detail
