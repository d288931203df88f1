/*
 * Stores and reads the library folder as one setting under kLibraryPathKey, through the detail
 * settings-table helpers; the folder is written as lossy UTF-8 text and comes back as a path built
 * from that text.
 */
#include "corvella/catalog/saved_folder.h"

#include "corvella/support/utf8.h"
#include "settings_table.h"

#include <utility>

namespace corvella::catalog {

std::expected<void, CatalogError> ensure_settings_table(Connection& db) {
  return detail::ensure_settings_table(db);
}

std::expected<std::optional<std::filesystem::path>, CatalogError>
saved_library_folder(Connection& db) {
  auto value = detail::read_setting(db, kLibraryPathKey);
  if (!value) {
    return std::unexpected(std::move(value.error()));
  }
  // A missing setting gives nullopt, not an error.
  if (!*value) {
    return std::nullopt;
  }
  return std::filesystem::path(std::move(**value));
}

std::expected<void, CatalogError> save_library_folder(Connection& db,
                                                      const std::filesystem::path& folder) {
  return detail::write_setting(db, kLibraryPathKey, support::utf8_lossy(folder.native()));
}

} // namespace corvella::catalog
