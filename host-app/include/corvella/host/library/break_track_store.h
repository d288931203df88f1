// Saving the break-music playlist to the catalog after an edit, on a connection of its own
// (never the catalog commands' shared one), opened by the host's one opening rule and closed
// when done.
#pragma once

#include "corvella/catalog/break_track_playlist.h"

#include <expected>
#include <filesystem>
#include <string>

namespace corvella::host {

// Opens `db_path`, ensures the catalog schema and rewrites the stored playlist from `playlist`
// in one transaction. Errors: SQLite's text when the database cannot be opened, else the
// catalog's error text ("Database error: {}"); a failed rewrite leaves the stored playlist as
// it was.
[[nodiscard]] std::expected<void, std::string>
persist_break_track_playlist(const std::filesystem::path& db_path,
                             const catalog::BreakTrackPlaylist& playlist);

} // namespace corvella::host
