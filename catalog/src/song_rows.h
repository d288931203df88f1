// The column list shared by every query that reads songs, and the row reader that turns one
// result row (those fourteen columns, in field order, from `first` on) into a Song.
#pragma once

#include "corvella/catalog/song.h"
#include "corvella/catalog/statement.h"

#include <optional>

namespace corvella::catalog::sql {

inline constexpr const char* kSongColumns =
    "SELECT id, artist, title, manufacturer_code, disk_number,\n"
    "       track_number, filename, filepath, format, cdg_path,\n"
    "       version_group_id, is_default_version, play_count, date_added\n";

} // namespace corvella::catalog::sql

namespace corvella::catalog {

// Nothing when any column does not read as its field's type.
[[nodiscard]] std::optional<Song> read_song(const Statement& row);

} // namespace corvella::catalog
