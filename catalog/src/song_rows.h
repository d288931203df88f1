// The column list shared by every query that reads songs, and the row readers that turn one
// result row (those fourteen columns, in field order) into a Song.
#pragma once

#include "corvella/catalog/song.h"
#include "corvella/catalog/statement.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace corvella::catalog::sql {

inline constexpr const char* kSongColumns =
    "SELECT id, artist, title, manufacturer_code, disk_number,\n"
    "       track_number, filename, filepath, format, cdg_path,\n"
    "       version_group_id, is_default_version, play_count, date_added\n";

} // namespace corvella::catalog::sql

namespace corvella::catalog {

// Reads the row into `song`; false (`song` then partly written) when any column does not read as
// its field's type.
[[nodiscard]] bool read_song_into(const Statement& row, Song& song);

// Nothing when any column does not read as its field's type.
[[nodiscard]] std::optional<Song> read_song(const Statement& row);

// The room to make for a page of at most `limit` songs: the limit, up to a page's worth (none for
// a negative limit, which means no limit).
[[nodiscard]] std::size_t page_room(std::int64_t limit);

} // namespace corvella::catalog
