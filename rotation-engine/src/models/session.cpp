/*
 * Holds a session's requests, singers and performed-song log, and answers questions that span
 * them: which request is playing, and whether a song is taken and by whom.
 */
#include "corvella/rotation/models/session.h"

#include <algorithm>

namespace corvella::rotation {
namespace {

template <typename Requests> auto* first_playing(Requests& requests) {
  // The first Playing request in the map's iteration order is returned; with several playing, that
  // order decides which.
  const auto it = std::ranges::find_if(
      requests, [](const auto& entry) { return entry.second.status == RequestStatus::Playing; });
  return it == requests.end() ? nullptr : &it->second;
}

} // namespace

Session Session::create(SessionId id, const support::Clock& clock) {
  Session s;
  s.id = id;
  s.started_at = clock.now();
  return s;
}

const Request* Session::get_request(const RequestId& id) const {
  const auto it = requests.find(id);
  return it == requests.end() ? nullptr : &it->second;
}

Request* Session::get_request_mut(const RequestId& id) {
  const auto it = requests.find(id);
  return it == requests.end() ? nullptr : &it->second;
}

const Request* Session::playing_request() const {
  return first_playing(requests);
}

Request* Session::playing_request() {
  return first_playing(requests);
}

bool Session::is_song_taken(const SongId& song, const RequestId* ignoring) const {
  // A performed song stays taken whatever happens to its requests.
  if (performed_log.contains_song(song)) {
    return true;
  }
  return std::ranges::any_of(requests, [&](const auto& entry) {
    // Only active requests count, and `ignoring` leaves one request out, e.g. when a request is
    // checked against its own song.
    return entry.second.song_id == song && rotation::is_active(entry.second.status) &&
           (ignoring == nullptr || entry.first != *ignoring);
  });
}

std::optional<std::string> Session::song_holder_name(const SongId& song) const {
  const auto logged = std::ranges::find_if(
      performed_log.entries, [&](const PerformedSong& e) { return e.song_id == song; });
  if (logged != performed_log.entries.end()) {
    // A performed entry with no singers, or whose first singer is gone, reports kUnknownSinger.
    const Singer* first =
        logged->singer_ids.empty() ? nullptr : singers.get(logged->singer_ids.front());
    return first != nullptr ? first->stage_name : std::string(kUnknownSinger);
  }
  for (const auto& [id, request] : requests) {
    // Unlike is_song_taken, only Queued and Playing requests name a holder, so a song held only by
    // pending requests gives nullopt.
    if (request.song_id != song ||
        (request.status != RequestStatus::Queued && request.status != RequestStatus::Playing)) {
      continue;
    }
    if (request.singer_ids.empty()) {
      continue;
    }
    // Requests whose first singer is gone are skipped.
    if (const Singer* first = singers.get(request.singer_ids.front())) {
      return first->stage_name;
    }
  }
  return std::nullopt;
}

Session new_session(const Context& ctx) {
  return Session::create(ctx.new_id<SessionId>(), ctx.clock);
}

void end_session(Session& session, const support::Clock& clock) {
  // Only the flag and end time change; requests and rotation stay as they are.
  session.is_active = false;
  session.ended_at = clock.now();
}

} // namespace corvella::rotation
