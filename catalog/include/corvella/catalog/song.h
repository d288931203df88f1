// Song and SongEntry: the catalog's two song records.
//
// `Song` is one row of the `songs` table as the catalog hands it out (every field but the file
// size); its fields are in the column order of every song query and the key order of its JSON
// form. `SongEntry` is one scanned file on its way into the catalog; it is never stored as such
// and has no JSON form. Paths are relative to the library folder with "/" separators. Plain
// values owned by the caller.
#pragma once

#include "corvella/support/json_codec.h"

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

namespace corvella::catalog {

struct Song {
  std::int64_t id = 0;
  std::string artist;
  std::string title;
  std::string manufacturer_code;
  std::string disk_number;
  std::string track_number;
  std::string filename;
  std::string filepath;
  std::string format;
  std::optional<std::string> cdg_path;
  std::int64_t version_group_id = 0; // 0: in no version group
  bool is_default_version = false;
  std::int64_t play_count = 0;
  std::string date_added; // "YYYY-MM-DD HH:MM:SS", UTC

  friend bool operator==(const Song&, const Song&) = default;
};

struct SongEntry {
  std::string artist;
  std::string title;
  std::string manufacturer_code; // upper case, or empty
  std::string disk_number;
  std::string track_number;
  std::string filename;
  std::string filepath;
  std::string format; // "mp3g", "mp4", "mkv" or "avi"
  std::optional<std::string> cdg_path;
  std::int64_t file_size = 0;

  friend bool operator==(const SongEntry&, const SongEntry&) = default;
};

} // namespace corvella::catalog

// JSON form of Song: every key always present, an absent CD+G path written as null.
template <> struct corvella::support::json::Record<corvella::catalog::Song> {
  using Song = corvella::catalog::Song;
  static constexpr std::string_view name = "Song";
  static constexpr auto fields = std::make_tuple(
      field("id", &Song::id), field("artist", &Song::artist), field("title", &Song::title),
      field("manufacturer_code", &Song::manufacturer_code),
      field("disk_number", &Song::disk_number), field("track_number", &Song::track_number),
      field("filename", &Song::filename), field("filepath", &Song::filepath),
      field("format", &Song::format), optional_field("cdg_path", &Song::cdg_path),
      field("version_group_id", &Song::version_group_id),
      field("is_default_version", &Song::is_default_version),
      field("play_count", &Song::play_count), field("date_added", &Song::date_added));
};
