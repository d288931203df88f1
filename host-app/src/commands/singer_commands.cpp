/*
 * Host commands that change the singer list and the requests: add, list, delete, move, pause and
 * unpause singers, and cancel one request. Each works on the locked session and, when it changes
 * it, tells the relay through maybe_broadcast_rotation before the lock is released. Deletions go
 * through remove_and_announce. The change runs under the session lock and records in a Removed the
 * song ids it cancelled and whether one was playing. On success the audio is stopped and the relay
 * told under that lock, and only after the lock is released are the song files dropped from the
 * song file map.
 */
#include "corvella/host/commands/singer_commands.h"

#include "commands/command_helpers.h"
#include "corvella/host/commands/announcements.h"
#include "corvella/rotation/entry_points.h"

#include <algorithm>
#include <fmt/format.h>

namespace corvella::host::commands {

namespace {

using rotation::RequestStatus;

// Open means still waiting, listed or on stage. Finished, cancelled and rejected requests are not
// open, so deleting a singer leaves them in the session.
bool is_open(RequestStatus status) {
  switch (status) {
  case RequestStatus::PendingApproval:
  case RequestStatus::PendingResolution:
  case RequestStatus::Queued:
  case RequestStatus::Playing:
  case RequestStatus::Modified:
    return true;
  case RequestStatus::Completed:
  case RequestStatus::Cancelled:
  case RequestStatus::Rejected:
    return false;
  }
  // Reached only for a value outside the listed enumerators, which counts as not open.
  return false;
}

// What a removal leaves to do once the session is released.
struct Removed {
  // Holds one id per cancelled request, so two requests for one song list it twice; erasing it
  // twice is harmless.
  std::vector<std::string> song_ids;
  bool was_playing = false;
};

// Cancels one request, noting its song id and whether it was playing (read before).
// REQUIRES: the session is locked and holds the request.
void remove_request(rotation::Session& session, const rotation::Request& request,
                    Removed& removed) {
  removed.song_ids.push_back(request.song_id.to_string());
  // Ored in so that one playing request among several removed keeps the flag set.
  removed.was_playing = removed.was_playing || request.status == RequestStatus::Playing;
  rotation::host_remove_request(session, request.id);
}

// When a removed request was playing, stops the audio: the stage is stopped, and the stop is
// queued before any later song (a closed audio queue is no failure here). REQUIRES: the session
// is locked.
void stop_removed_turn(const RemovalState& state, const Removed& removed) {
  if (removed.was_playing) {
    // The stage is marked stopped before the stop command is sent, both under the caller's session
    // lock.
    state.audio.stage->lock()->playback = StagePlayback::Stopped;
    (void)state.audio.cmd_tx.send(audio_cmd::Stop{});
  }
}

// Drops the removed requests' song files. Takes no session lock.
void finish_removal(const RemovalState& state, const Removed& removed) {
  // When nothing was removed, the song file map is not locked at all.
  if (!removed.song_ids.empty()) {
    auto files = state.files.lock();
    for (const auto& id : removed.song_ids) {
      files->erase(id);
    }
  }
}

using Answer = std::expected<std::string, std::string>;

// Runs `remove(session, removed)` on the locked session; when it succeeds, stops a removed turn's
// song and tells the relay under the same lock, then finishes the removal after releasing it.
// Answers what `remove` answered.
template <class Remove> Answer remove_and_announce(const RemovalState& state, Remove remove) {
  Removed removed;
  Answer answer;
  {
    auto session = state.session.lock();
    // `remove` fills `removed` while it cancels. On an error nothing is stopped or broadcast and
    // `removed` is dropped.
    answer = remove(*session, removed);
    if (!answer) {
      return answer;
    }
    stop_removed_turn(state, removed);
    maybe_broadcast_rotation(state.local_server, *session);
  }
  // Runs after the session lock is released, so on this path the song file map is never locked
  // while the session is held.
  finish_removal(state, removed);
  return answer;
}

std::string queued_songs_suffix(std::size_t count) {
  if (count == 0) {
    return {};
  }
  // For example, 0 gives "", 1 gives " and 1 queued song" and 3 gives " and 3 queued songs".
  return fmt::format(" and {} queued song{}", count, count == 1 ? "" : "s");
}

// Applies `change` to the first singer named exactly `name`, then tells the relay.
template <class Change>
std::expected<void, std::string> with_named_singer(SessionState& session_state,
                                                   Guarded<LocalServerState>& local_server,
                                                   std::string_view name, Change change) {
  auto session = session_state.lock();
  // An unknown name fails with singer_not_found and leaves the session unchanged and unannounced.
  const auto singer = find_singer(*session, name);
  if (!singer) {
    return std::unexpected(singer_not_found(name));
  }
  change(*session, *singer);
  maybe_broadcast_rotation(local_server, *session);
  return {};
}

} // namespace

std::string add_singer(SessionState& session_state, Guarded<LocalServerState>& local_server,
                       std::string name) {
  auto session = session_state.lock();
  // The name is moved into the session, and the caller gets the new id as text.
  const rotation::SingerId id = rotation::add_singer(*session, std::move(name));
  maybe_broadcast_rotation(local_server, *session);
  return id.to_string();
}

std::vector<SingerView> get_singers(SessionState& session_state) {
  auto session = session_state.lock();
  std::vector<const rotation::Singer*> singers;
  for (const auto& [id, singer] : session->singers.singers()) {
    singers.push_back(&singer);
  }
  // Oldest first by creation time; the stable sort keeps the order singers() yields for equal
  // times.
  std::ranges::stable_sort(singers, {}, &rotation::Singer::created_at);
  std::vector<SingerView> views;
  views.reserve(singers.size());
  for (const rotation::Singer* singer : singers) {
    views.push_back(SingerView{singer->id.to_string(), singer->stage_name, singer->is_paused});
  }
  return views;
}

std::expected<std::string, std::string> delete_singer(const RemovalState& state,
                                                      std::string_view singer_id) {
  const auto singer = parse_singer_id(singer_id);
  if (!singer) {
    return std::unexpected(singer.error());
  }
  return remove_and_announce(state, [&](rotation::Session& session, Removed& removed) -> Answer {
    const rotation::Singer* found = session.singers.get(*singer);
    if (found == nullptr) {
      return std::unexpected(std::string("Singer not found"));
    }
    const std::string name = found->stage_name;
    // The ids are gathered before any removal, so the loop over session.requests is not running
    // while host_remove_request changes the session.
    std::vector<rotation::RequestId> open;
    for (const auto& [id, request] : session.requests) {
      if (is_open(request.status) && lists_singer(request, *singer)) {
        open.push_back(id);
      }
    }
    for (const auto& id : open) {
      // Each id came from session.requests under this same lock, so get_request finds it.
      remove_request(session, *session.get_request(id), removed);
    }
    // The singer goes only after all of its open requests are cancelled.
    session.singers.remove(*singer);
    // The count is the number of requests cancelled, e.g. "Removed X and 2 queued songs".
    return fmt::format("Removed {}{}", name, queued_songs_suffix(removed.song_ids.size()));
  });
}

std::expected<std::string, std::string> delete_request(const RemovalState& state,
                                                       std::string_view request_id) {
  const auto id = parse_request_id(request_id);
  if (!id) {
    return std::unexpected(id.error());
  }
  return remove_and_announce(state, [&](rotation::Session& session, Removed& removed) -> Answer {
    const rotation::Request* request = session.get_request(*id);
    if (request == nullptr) {
      return std::unexpected(std::string("Request not found"));
    }
    // The names are read before the request is cancelled. A request of any status is cancelled
    // here, not only an open one.
    const std::string names = join_singers(request->stage_names);
    remove_request(session, *request, removed);
    return fmt::format("Cancelled song request for {}", names);
  });
}

std::expected<void, std::string> move_singer(SessionState& session_state,
                                             Guarded<LocalServerState>& local_server,
                                             std::string_view request_id, std::uint32_t to_round,
                                             std::uint64_t to_position) {
  const auto id = parse_request_id(request_id);
  if (!id) {
    return std::unexpected(id.error());
  }
  auto session = session_state.lock();
  // The target round and position are passed on as given. An error becomes its message and nothing
  // is broadcast.
  if (auto moved = rotation::host_move_singer(*session, *id, to_round, to_position); !moved) {
    return std::unexpected(moved.error().message());
  }
  maybe_broadcast_rotation(local_server, *session);
  return {};
}

std::expected<void, std::string> pause_singer(SessionState& session,
                                              Guarded<LocalServerState>& local_server,
                                              std::string_view singer_name) {
  return with_named_singer(
      session, local_server, singer_name,
      [](rotation::Session& s, const rotation::SingerId& id) { rotation::pause_singer(s, id); });
}

std::expected<void, std::string> unpause_singer(SessionState& session,
                                                Guarded<LocalServerState>& local_server,
                                                std::string_view singer_name) {
  // The result of unpausing is dropped: once the singer is found, the command succeeds and the
  // relay is told.
  return with_named_singer(session, local_server, singer_name,
                           [](rotation::Session& s, const rotation::SingerId& id) {
                             (void)rotation::unpause_singer(s, id);
                           });
}

} // namespace corvella::host::commands
