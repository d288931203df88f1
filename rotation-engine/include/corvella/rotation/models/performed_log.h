// The log of turns sung in the show, oldest first; a song may occur more than once. It only
// grows. The duplicate rule consults it. Plain value; not synchronised.
#pragma once

#include "corvella/rotation/models/ids.h"
#include "corvella/support/clock.h"
#include "corvella/support/json_codec.h"
#include "corvella/support/time.h"

#include <optional>
#include <vector>

namespace corvella::rotation {

struct PerformedSong {
  SongId song_id = SongId::nil();
  std::vector<SingerId> singer_ids; // in the request's order
  support::UtcTime performed_at{};
  friend bool operator==(const PerformedSong&, const PerformedSong&) = default;
};

struct PerformedSongLog {
  std::vector<PerformedSong> entries;

  // Appends an entry performed now; no check for a song already logged.
  void add(const SongId& song, std::vector<SingerId> singers,
           const support::Clock& clock = support::SystemClock::instance());
  [[nodiscard]] bool contains_song(const SongId& song) const;
  // The singers of the oldest entry for the song.
  [[nodiscard]] std::optional<std::vector<SingerId>> singer_for_song(const SongId& song) const;

  friend bool operator==(const PerformedSongLog&, const PerformedSongLog&) = default;
};

} // namespace corvella::rotation

template <> struct corvella::support::json::Record<corvella::rotation::PerformedSong> {
  using P = corvella::rotation::PerformedSong;
  static constexpr std::string_view name = "PerformedSong";
  static constexpr auto fields =
      std::make_tuple(field("song_id", &P::song_id), field("singer_ids", &P::singer_ids),
                      field("performed_at", &P::performed_at));
  static constexpr bool refuse_repeated_unknown_keys = true;
};

template <> struct corvella::support::json::Record<corvella::rotation::PerformedSongLog> {
  using L = corvella::rotation::PerformedSongLog;
  static constexpr std::string_view name = "PerformedSongLog";
  static constexpr auto fields = std::make_tuple(field("entries", &L::entries));
  static constexpr bool refuse_repeated_unknown_keys = true;
};
