/*
 * Opens the catalog at db_path with its schema set up and saves one break-track playlist there; a
 * failure at either step comes back as its message text.
 */
#include "corvella/host/library/break_track_store.h"

#include "corvella/catalog/break_tracks.h"
#include "corvella/host/library/catalog_connection.h"

namespace corvella::host {

std::expected<void, std::string>
persist_break_track_playlist(const std::filesystem::path& db_path,
                             const catalog::BreakTrackPlaylist& playlist) {
  auto conn = open_initialized_catalog(db_path);
  if (!conn) {
    return std::unexpected(std::move(conn.error()));
  }
  if (auto saved = catalog::save_playlist(*conn, playlist); !saved) {
    return std::unexpected(saved.error().message());
  }
  return {};
}

} // namespace corvella::host
