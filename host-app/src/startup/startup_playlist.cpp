/*
 * Loads the saved break-music playlist at start-up. A failure to open, set up or read the catalog
 * is logged to standard error and gives an empty playlist, so start-up goes on.
 */
#include "corvella/host/startup/startup_playlist.h"

#include "corvella/catalog/break_tracks.h"
#include "corvella/host/library/catalog_connection.h"

#include <cstdio>
#include <expected>

namespace corvella::host {

namespace {

std::expected<catalog::BreakTrackPlaylist, std::string> read_playlist(const std::string& db_path) {
  auto db = open_initialized_catalog(db_path);
  if (!db) {
    return std::unexpected(std::move(db.error()));
  }
  auto playlist = catalog::load_playlist(*db);
  if (!playlist) {
    // The catalog's error is turned into text, so both failures share one error type.
    return std::unexpected(playlist.error().message());
  }
  return std::move(*playlist);
}

} // namespace

catalog::BreakTrackPlaylist load_startup_playlist(const std::string& db_path) {
  auto playlist = read_playlist(db_path);
  if (!playlist) {
    std::fprintf(stderr, "Failed to load persisted break track playlist: %s\n",
                 playlist.error().c_str());
    // A default-constructed playlist, so start-up carries on without saved break music.
    return {};
  }
  return std::move(*playlist);
}

} // namespace corvella::host
