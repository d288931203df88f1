/*
 * Append-only record of performed songs with their singers; lookups scan in insertion order, so
 * the earliest entry for a song answers.
 */
#include "corvella/rotation/models/performed_log.h"

#include <algorithm>

namespace corvella::rotation {

void PerformedSongLog::add(const SongId& song, std::vector<SingerId> singers,
                           const support::Clock& clock) {
  entries.push_back(PerformedSong{song, std::move(singers), clock.now()});
}

bool PerformedSongLog::contains_song(const SongId& song) const {
  return std::ranges::any_of(entries, [&](const PerformedSong& e) { return e.song_id == song; });
}

std::optional<std::vector<SingerId>> PerformedSongLog::singer_for_song(const SongId& song) const {
  const auto it =
      std::ranges::find_if(entries, [&](const PerformedSong& e) { return e.song_id == song; });
  if (it == entries.end()) {
    return std::nullopt;
  }
  // Returns a copy of that entry's singer list.
  return it->singer_ids;
}

} // namespace corvella::rotation
