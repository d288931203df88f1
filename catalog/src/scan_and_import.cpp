/*
 * Scans a library folder and imports every entry found, in one batch call, returning how many
 * entries the scan produced.
 */
#include "corvella/catalog/scan_and_import.h"

#include "corvella/catalog/import.h"
#include "corvella/catalog/scanner.h"

#include <span>

namespace corvella::catalog {

std::expected<std::size_t, CatalogError> scan_and_import(Connection& db,
                                                         const std::filesystem::path& library) {
  auto entries = scan_library(library);
  if (!entries) {
    return std::unexpected(entries.error());
  }
  if (auto imported = insert_songs_batch(db, std::span<const SongEntry>(*entries)); !imported) {
    return std::unexpected(imported.error());
  }
  // The count is that of the scan's entries, not read back from the database.
  return entries->size();
}

} // namespace corvella::catalog
