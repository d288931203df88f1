/*
 * Turns one result row, in kSongColumns order, into a Song, and sizes the reservation made for a
 * page of songs.
 */
#include "song_rows.h"

#include <algorithm>

namespace corvella::catalog {

namespace {

// Moves the value into `out` only when it is present, so a field is never overwritten by a missing
// value.
template <class T> bool take(std::optional<T> value, T& out) {
  if (!value) {
    return false;
  }
  out = std::move(*value);
  return true;
}

} // namespace

// The && chain stops at the first column that does not read as its field's type; a NULL cdg_path
// reads as an empty optional, while any other non-text value there fails the row.
bool read_song_into(const Statement& row, Song& s) {
  return take(row.int64_at(0), s.id) && row.text_into(1, s.artist) && row.text_into(2, s.title) &&
         row.text_into(3, s.manufacturer_code) && row.text_into(4, s.disk_number) &&
         row.text_into(5, s.track_number) && row.text_into(6, s.filename) &&
         row.text_into(7, s.filepath) && row.text_into(8, s.format) &&
         take(row.optional_text_at(9), s.cdg_path) && take(row.int64_at(10), s.version_group_id) &&
         take(row.bool_at(11), s.is_default_version) && take(row.int64_at(12), s.play_count) &&
         row.text_into(13, s.date_added);
}

std::optional<Song> read_song(const Statement& row) {
  Song s;
  if (!read_song_into(row, s)) {
    return std::nullopt;
  }
  return s;
}

std::size_t page_room(std::int64_t limit) {
  constexpr std::int64_t kMostRows = 128; // ~50 KB of songs, well below a mapped allocation
  // For example, a limit of -1 gives 0, a limit of 50 gives 50 and a limit of 500 gives 128.
  return static_cast<std::size_t>(std::clamp<std::int64_t>(limit, 0, kMostRows));
}

} // namespace corvella::catalog
