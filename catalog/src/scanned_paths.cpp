/*
 * Decides whether imported paths are rebased from the scanned folder to the saved library folder,
 * saving the scanned one when none is saved and the caller asks for that.
 */
#include "scanned_paths.h"

#include "corvella/catalog/saved_folder.h"

#include <utility>

namespace corvella::catalog::detail {

std::expected<std::optional<PathRebase>, CatalogError>
rebase_for_saved_folder(Connection& db, const ScannedFolder& scanned) {
  auto saved = saved_library_folder(db);
  if (!saved) {
    return std::unexpected(std::move(saved.error()));
  }
  const std::filesystem::path from = resolved_folder(scanned.folder);
  if (!*saved) {
    if (scanned.when_none == WhenNoneSaved::SaveScanned) {
      if (auto stored = save_library_folder(db, from); !stored) {
        return std::unexpected(std::move(stored.error()));
      }
    }
    return std::nullopt;
  }
  const std::filesystem::path to = resolved_folder(**saved);
  // Both folders pass through resolved_folder first, so two spellings of one folder give no
  // rebase.
  if (from == to) {
    return std::nullopt;
  }
  return PathRebase(from, to);
}

} // namespace corvella::catalog::detail
