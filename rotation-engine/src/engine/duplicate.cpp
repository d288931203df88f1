/*
 * Reports who holds a song already taken, optionally not counting one request.
 */
#include "corvella/rotation/engine/duplicate.h"

namespace corvella::rotation {

std::optional<std::string> check_duplicate(const Session& session, const SongId& song,
                                           const RequestId* ignoring) {
  if (!session.is_song_taken(song, ignoring)) {
    return std::nullopt;
  }
  // Falls back to the "Unknown" text when no holder name is found.
  return session.song_holder_name(song).value_or(std::string(kUnknownSinger));
}

} // namespace corvella::rotation
