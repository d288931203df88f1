// A change of the library folder saved in the catalog (see saved_folder.h), in two steps that the
// caller runs one after the other, doing its own work between them (the host makes the folder its
// current one there). Each step rewrites the stored paths of every song (and of its version
// rows) in short transactions, so that other writers (the folder watcher's imports) take turns
// between them, and each transaction leaves every song leading to its file from the folder saved
// at its commit:
//   1. `save_folder_with_full_paths`: every stored path becomes the full path of its file (which
//      leads to it from any folder), and the new folder is saved in the transaction of the last.
//   2. `make_paths_relative_to_saved_folder`: the paths of the files under the saved folder
//      become relative to it.
// Both steps change the path of every row: the second index on the path (see schema.h) is
// dropped by the first step and built again at the end of the second (queries are served by the
// unique one meanwhile).
// Rows that come to name one file (the same file reached through a link and through its folder,
// or catalogued before and after a move) become one: the smaller id stays. A change cut short (a
// failure, the process killed) leaves a mark in the settings table (key "library_paths_moving")
// until its second step ends, so that the next change finishes it even to the same folder.
//
// Borrows the caller's initialised connection (in autocommit mode) for each call; the caller's
// thread. Two changes must not run at once on one catalog (the host runs one at a time).
#pragma once

#include "corvella/catalog/catalog_error.h"
#include "corvella/catalog/connection.h"

#include <expected>
#include <filesystem>

namespace corvella::catalog {

// The first step, to `folder` (resolved, see path_rebase.h). When `folder` is already the saved
// folder and no change was cut short, only saves it (in its resolved form), in one transaction.
// A failure rolls back its transaction: the folder saved before stays saved until the last.
[[nodiscard]] std::expected<void, CatalogError>
save_folder_with_full_paths(Connection& db, const std::filesystem::path& folder);

// The second step: the paths of the files under the saved folder made relative to it, and the
// change's mark removed in the transaction of the last. Nothing to do when no change is under
// way.
[[nodiscard]] std::expected<void, CatalogError> make_paths_relative_to_saved_folder(Connection& db);

} // namespace corvella::catalog
