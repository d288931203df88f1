// The duplicate rule: the session's `is_song_taken` and `song_holder_name`, and `check_duplicate`.
#include "corvella/rotation/engine/duplicate.h"

#include <algorithm>

namespace corvella::rotation {

bool Session::is_song_taken(const SongId& song, const RequestId* ignoring) const {
  if (performed_log.contains_song(song)) {
    return true;
  }
  return std::ranges::any_of(requests, [&](const auto& entry) {
    return entry.second.song_id == song && rotation::is_active(entry.second.status) &&
           (ignoring == nullptr || entry.first != *ignoring);
  });
}

std::optional<std::string> Session::song_holder_name(const SongId& song) const {
  const auto logged = std::ranges::find_if(
      performed_log.entries, [&](const PerformedSong& e) { return e.song_id == song; });
  if (logged != performed_log.entries.end()) {
    const Singer* first =
        logged->singer_ids.empty() ? nullptr : singers.get(logged->singer_ids.front());
    return first != nullptr ? first->stage_name : std::string(kUnknownSinger);
  }
  for (const auto& [id, request] : requests) {
    if (request.song_id != song ||
        (request.status != RequestStatus::Queued && request.status != RequestStatus::Playing)) {
      continue;
    }
    if (request.singer_ids.empty()) {
      continue;
    }
    if (const Singer* first = singers.get(request.singer_ids.front())) {
      return first->stage_name;
    }
  }
  return std::nullopt;
}

std::optional<std::string> check_duplicate(const Session& session, const SongId& song,
                                           const RequestId* ignoring) {
  if (!session.is_song_taken(song, ignoring)) {
    return std::nullopt;
  }
  return session.song_holder_name(song).value_or(std::string(kUnknownSinger));
}

} // namespace corvella::rotation
