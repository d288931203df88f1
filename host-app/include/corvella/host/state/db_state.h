// The catalog database: its file path and the one connection that the synchronous catalog
// commands share, opened on first use and then kept for the run. Behind one mutex; the shared
// connection is used only while it is held. Work that runs elsewhere copies `db_path` under the
// lock and opens a connection of its own after releasing it.
#pragma once

#include "corvella/catalog/connection.h"

#include <filesystem>
#include <optional>

namespace corvella::host {

inline constexpr const char* kCatalogFileName = "karaoke_catalog.db";
// Beside the catalog: locked by the one program that runs a show on it (see catalog_lock.h).
inline constexpr const char* kCatalogLockFileName = "karaoke_catalog.lock";

struct DbState {
  std::optional<catalog::Connection> conn;          // none until the first successful open
  std::filesystem::path db_path = kCatalogFileName; // relative to the working directory
};

} // namespace corvella::host
