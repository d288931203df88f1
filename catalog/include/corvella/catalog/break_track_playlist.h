// The break-music playlist: the tracks played between singers, in play order, with a play cursor.
//
// `current_index` is the index of the next track to play; at or beyond the length everything has
// been played. Edits keep the playlist free of repeated paths: `add` skips a track whose path is
// already listed (the stored form keeps each path once). Plain value, no locking: the owner
// guards it.
#pragma once

#include "corvella/support/clock.h"
#include "corvella/support/json_codec.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace corvella::catalog {

struct BreakTrack {
  std::string filepath; // the scanned folder's path followed by the file's path below it
  std::string artist;
  std::string title;
  std::string format; // the extension in upper case: "MP3", "FLAC", ...

  friend bool operator==(const BreakTrack&, const BreakTrack&) = default;
};

struct BreakTrackPlaylist {
  std::vector<BreakTrack> tracks;
  std::size_t current_index = 0;
  bool shuffled = false; // true after `shuffle`; the JSON key is "shuffle"

  // Appends `track` unless its path is already listed; true when it was appended. The cursor
  // stays.
  bool add(BreakTrack track);

  // True when a track with `filepath` is listed.
  [[nodiscard]] bool contains(const std::string& filepath) const;

  // Removes and returns the track at `index`, or nothing (and no change) when index >= length.
  // A cursor past the removed track moves back one, so it keeps pointing at the same track.
  std::optional<BreakTrack> remove(std::size_t index);

  // Moves the track at `from` so it ends up at `to`; nothing when either is out of range or they
  // are equal. The cursor keeps its number.
  void move_track(std::size_t from, std::size_t to);

  // Puts the current track (at the cursor, or the last one when the cursor is past the end)
  // first and the others in a random order after it, seeded from the system's UTC clock; the
  // cursor goes to 0. An empty playlist is left as it is.
  void shuffle();

  // As `shuffle`, seeded from `clock`. A clock before 1970 gives no seed: nothing changes.
  void shuffle(const support::Clock& clock);

  // As `shuffle` with the generator's state starting at `seed`.
  void shuffle_with_seed(std::uint64_t seed);

  friend bool operator==(const BreakTrackPlaylist&, const BreakTrackPlaylist&) = default;
};

} // namespace corvella::catalog

template <> struct corvella::support::json::Record<corvella::catalog::BreakTrack> {
  using BreakTrack = corvella::catalog::BreakTrack;
  static constexpr std::string_view name = "BreakTrack";
  static constexpr auto fields = std::make_tuple(
      field("filepath", &BreakTrack::filepath), field("artist", &BreakTrack::artist),
      field("title", &BreakTrack::title), field("format", &BreakTrack::format));
};

template <> struct corvella::support::json::Record<corvella::catalog::BreakTrackPlaylist> {
  using BreakTrackPlaylist = corvella::catalog::BreakTrackPlaylist;
  static constexpr std::string_view name = "BreakTrackPlaylist";
  static constexpr auto fields =
      std::make_tuple(field("tracks", &BreakTrackPlaylist::tracks),
                      field("current_index", &BreakTrackPlaylist::current_index),
                      field("shuffle", &BreakTrackPlaylist::shuffled));
};
