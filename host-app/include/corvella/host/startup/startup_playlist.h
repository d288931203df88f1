// Start-up's read of the saved break-music playlist. Main thread, before the shell runs.
#pragma once

#include "corvella/catalog/break_track_playlist.h"

#include <string>

namespace corvella::host {

// Opens a connection of its own on `db_path`, brings the schema up and loads the playlist; the
// connection is closed before returning. Any failure writes "Failed to load persisted break
// track playlist: {}" to standard error (SQLite's own message when the file cannot be opened,
// the catalog error's text otherwise) and answers an empty playlist. Never fails.
[[nodiscard]] catalog::BreakTrackPlaylist load_startup_playlist(const std::string& db_path);

} // namespace corvella::host
