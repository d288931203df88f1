// Break music: the scan of a music folder for candidate tracks and the storage of the playlist in
// the catalog database's `break_tracks` table (one row per track, `sort_order` its index).
//
// The scan reads listings and metadata only and describes the files on worker threads that it
// joins before returning. Load and save borrow the caller's connection (schema initialised,
// autocommit mode) for one call; one thread uses a connection at a time.
#pragma once

#include "corvella/catalog/break_track_playlist.h"
#include "corvella/catalog/catalog_error.h"
#include "corvella/catalog/connection.h"
#include "corvella/catalog/song.h"

#include <cstddef>
#include <expected>
#include <filesystem>
#include <vector>

namespace corvella::catalog {

// Lists the music files below `folder` (mp3, wav, m4a, ogg, flac in any letter case; regular
// files only, links not followed below the folder) in walk order. The stem is split at its last
// " - " into artist and title, as written; without one the artist is "Unknown Artist". `filepath`
// is the path as walked, `format` the extension upper-cased, `file_size` 0 when unreadable.
// Never fails; unreadable parts are skipped. `threads` = 0: one describing worker per core.
[[nodiscard]] std::expected<std::vector<SongEntry>, CatalogError>
scan_break_tracks(const std::filesystem::path& folder, std::size_t threads = 0);

// The track a scanned entry stands for (its path, artist, title and format).
[[nodiscard]] BreakTrack break_track_from_entry(const SongEntry& entry);

// Appends the tracks of `entries` in order, skipping paths already listed (or met earlier in
// `entries`); returns the appended tracks. Linear in the playlist's and the entries' lengths.
std::vector<BreakTrack> add_scanned_tracks(BreakTrackPlaylist& playlist,
                                           const std::vector<SongEntry>& entries);

// Reads the stored playlist in `sort_order`; rows that do not read as four texts are skipped.
// The cursor starts at 0 and the shuffle flag is off.
[[nodiscard]] std::expected<BreakTrackPlaylist, CatalogError> load_playlist(Connection& db);

// Replaces the stored playlist with `playlist`'s tracks in one transaction; on failure the stored
// playlist stays as it was and the connection is back in autocommit mode.
[[nodiscard]] std::expected<void, CatalogError> save_playlist(Connection& db,
                                                              const BreakTrackPlaylist& playlist);

} // namespace corvella::catalog
