/*
 * Thin wrappers over the catalog layer's settings calls that report failures as SQLite's detail
 * text instead of a CatalogError. load_persisted_library_path opens the catalog at a path, makes
 * sure the schema and settings table exist, and reads the saved library folder, giving nullopt on
 * any failure.
 */
#include "corvella/host/library/app_settings.h"

#include "corvella/catalog/saved_folder.h"
#include "corvella/catalog/schema.h"
#include "corvella/host/library/catalog_connection.h"

#include <utility>

namespace corvella::host {

namespace {

// SQLite's text of a catalog-layer failure, without the kind's prefix.
std::expected<void, std::string> sqlite_text(std::expected<void, catalog::CatalogError> done) {
  if (!done) {
    return std::unexpected(std::move(done.error().detail));
  }
  return {};
}

} // namespace

std::expected<void, std::string> ensure_app_settings_table(catalog::Connection& db) {
  return sqlite_text(catalog::ensure_settings_table(db));
}

std::expected<void, std::string> save_library_path_to_conn(catalog::Connection& db,
                                                           const std::filesystem::path& folder) {
  return sqlite_text(catalog::save_library_folder(db, folder));
}

std::optional<std::filesystem::path> read_library_path(catalog::Connection& db) {
  // A failed read and a catalog with no saved folder both give nullopt.
  return catalog::saved_library_folder(db).value_or(std::nullopt);
}

std::optional<std::filesystem::path>
load_persisted_library_path(const std::filesystem::path& db_path) {
  auto db = open_catalog_connection(db_path);
  // The checks short-circuit, so the first failing step ends with nullopt and the later steps
  // never run.
  if (!db || !catalog::init_database(*db) || !ensure_app_settings_table(*db)) {
    return std::nullopt;
  }
  return read_library_path(*db);
}

} // namespace corvella::host
