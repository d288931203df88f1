#include "song_rows.h"

namespace corvella::catalog {

namespace {

template <class T> bool take(std::optional<T> value, T& out) {
  if (!value) {
    return false;
  }
  out = std::move(*value);
  return true;
}

} // namespace

std::optional<Song> read_song(const Statement& row) {
  Song s;
  const bool ok = take(row.int64_at(0), s.id) && take(row.text_at(1), s.artist) &&
                  take(row.text_at(2), s.title) && take(row.text_at(3), s.manufacturer_code) &&
                  take(row.text_at(4), s.disk_number) && take(row.text_at(5), s.track_number) &&
                  take(row.text_at(6), s.filename) && take(row.text_at(7), s.filepath) &&
                  take(row.text_at(8), s.format) && take(row.optional_text_at(9), s.cdg_path) &&
                  take(row.int64_at(10), s.version_group_id) &&
                  take(row.bool_at(11), s.is_default_version) &&
                  take(row.int64_at(12), s.play_count) && take(row.text_at(13), s.date_added);
  if (!ok) {
    return std::nullopt;
  }
  return s;
}

} // namespace corvella::catalog
