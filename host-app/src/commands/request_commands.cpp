/*
 * Places song requests into the rotation session for the host's commands and then announces them.
 * When a song is chosen, its file path is first resolved against the current library folder, so a
 * bad path fails before the session is locked. After a successful placement, the path, title and
 * artist are recorded under the request's SongId. Singers are found by exact stage name, and
 * announce_placement broadcasts the confirmation and then the rotation while the session lock is
 * still held. Late arrivals insert their request and move it with host_move_late_arrival, and the
 * insertion is undone if the move fails.
 */
#include "corvella/host/commands/request_commands.h"

#include "commands/command_helpers.h"
#include "corvella/host/commands/announcements.h"
#include "corvella/host/library/song_files.h"
#include "corvella/rotation/entry_points.h"

#include <fmt/format.h>

namespace corvella::host::commands {

namespace {

using rotation::RequestId;
using rotation::SingerId;
using rotation::SongId;

// Resolves the chosen song's path against the current library folder.
std::expected<std::string, std::string> resolve_choice(const RequestState& state,
                                                       const SongChoice& song) {
  // Fails with resolve_song_filepath's error text when the path cannot be resolved.
  return resolve_song_filepath(song.filepath, current_library_root(state.watcher, state.db));
}

void record_song_file(SongFileMapState& files, const SongId& song_id, std::string filepath,
                      const SongChoice& song) {
  // Keyed by the song id's string form, so a repeated id overwrites the earlier entry.
  files.lock()->insert_or_assign(
      song_id.to_string(),
      SongFileInfo{.filepath = std::move(filepath), .title = song.title, .artist = song.artist});
}

// The round and the zero-based position in it, as the rotation reports them for a placed request.
struct Placed {
  rotation::RoundNumber round = 0;
  std::size_t position = 0;
};

// Places a solo request of the first singer named exactly `singer_name` for `song_id`.
std::expected<Placed, std::string>
place_for_name(rotation::Session& session, std::string_view singer_name, const SongId& song_id) {
  const auto singer = find_singer(session, singer_name);
  if (!singer) {
    return std::unexpected(singer_not_found(singer_name));
  }
  auto outcome = rotation::place_solo(session, *singer, song_id);
  if (!outcome) {
    return std::unexpected(outcome.error().message());
  }
  return Placed{outcome->round, outcome->position};
}

void announce_placement(Guarded<LocalServerState>& local_server, const rotation::Session& session,
                        std::string_view singer_name, const Placed& placed) {
  // A position too large for a u32 is announced as 0.
  maybe_broadcast_request_confirmed(local_server, singer_name, placed.round,
                                    to_u32_or_zero(placed.position));
  maybe_broadcast_rotation(local_server, session);
}

// Gives the request a slot first in the round after the current one; a slot it held before is
// emptied. REQUIRES: the session holds the request.
std::expected<void, std::string> late_slot(rotation::Session& session, const SingerId& singer,
                                           const RequestId& request_id) {
  auto done = rotation::host_move_late_arrival(session, singer, request_id);
  if (!done) {
    return std::unexpected(done.error().message());
  }
  return {};
}

} // namespace

std::expected<std::string, std::string>
add_song_request(const RequestState& state, std::string_view singer_name, const SongChoice& song) {
  auto filepath = resolve_choice(state, song);
  if (!filepath) {
    return std::unexpected(std::move(filepath.error()));
  }
  auto session = state.session.lock();
  // The same default-constructed SongId is used both for placement and for the file record below.
  const SongId song_id;
  auto placed = place_for_name(*session, singer_name, song_id);
  if (!placed) {
    return std::unexpected(std::move(placed.error()));
  }
  // The file is recorded only after placement succeeds, so a failed placement leaves the map
  // unchanged.
  record_song_file(state.files, song_id, std::move(*filepath), song);
  announce_placement(state.local_server, *session, singer_name, *placed);
  // Position is shown one-based, so position 0 prints as Position 1.
  return fmt::format("Added: {} \u2192 {} (Round {}, Position {})", singer_name, song.title,
                     placed->round, placed->position + 1);
}

std::expected<std::string, std::string> add_late_arrival_song_request(const RequestState& state,
                                                                      std::string_view singer_name,
                                                                      const SongChoice& song) {
  auto filepath = resolve_choice(state, song);
  if (!filepath) {
    return std::unexpected(std::move(filepath.error()));
  }
  auto session = state.session.lock();
  const auto known = find_singer(*session, singer_name);
  // An unknown name creates a new singer with that name, where add_song_request would fail
  // instead.
  const SingerId singer = known ? *known : rotation::add_singer(*session, std::string(singer_name));
  const SongId song_id;
  const RequestId request_id;
  // The request must be in the session before late_slot runs, as late_slot requires.
  session->requests.insert_or_assign(
      request_id,
      rotation::Request::new_solo(request_id, singer, std::string(singer_name), song_id));
  if (auto slotted = late_slot(*session, singer, request_id); !slotted) {
    // Removing the inserted request means a failed move leaves no stray request behind; a singer
    // created above stays in the session.
    session->requests.erase(request_id);
    return std::unexpected(std::move(slotted.error()));
  }
  record_song_file(state.files, song_id, std::move(*filepath), song);
  const rotation::Request& request = *session->get_request(request_id);
  // Round and position are read back from the request after the move, and an unset value is
  // announced as 0.
  announce_placement(state.local_server, *session, singer_name,
                     Placed{request.round.value_or(0), request.position.value_or(0)});
  return fmt::format("Added late arrival: {} \u2192 {} (before current singer next round)",
                     singer_name, song.title);
}

std::expected<std::string, std::string> submit_request(SessionState& session_state,
                                                       Guarded<LocalServerState>& local_server,
                                                       std::string_view singer_name,
                                                       std::string_view song_name) {
  auto session = session_state.lock();
  // No song file is resolved or recorded here, and only the given song name appears in the reply.
  auto placed = place_for_name(*session, singer_name, SongId{});
  if (!placed) {
    return std::unexpected(std::move(placed.error()));
  }
  announce_placement(local_server, *session, singer_name, *placed);
  return fmt::format("Request placed: {} -> {} (Round {}, Position {})", singer_name, song_name,
                     placed->round, placed->position + 1);
}

std::expected<void, std::string> add_late_arrival(SessionState& session_state,
                                                  Guarded<LocalServerState>& local_server,
                                                  std::string_view singer_id,
                                                  std::string_view request_id) {
  // Both ids are parsed before the session is locked, so malformed input fails without taking the
  // lock.
  const auto singer = parse_singer_id(singer_id);
  if (!singer) {
    return std::unexpected(singer.error());
  }
  const auto request = parse_request_id(request_id);
  if (!request) {
    return std::unexpected(request.error());
  }
  auto session = session_state.lock();
  // An unknown request is rejected here, which keeps late_slot's requirement that the session
  // holds it.
  if (session->get_request(*request) == nullptr) {
    return std::unexpected(std::string("Request not found"));
  }
  if (auto slotted = late_slot(*session, *singer, *request); !slotted) {
    return slotted;
  }
  // Only the rotation is broadcast; moving a request sends no request confirmation.
  maybe_broadcast_rotation(local_server, *session);
  return {};
}

} // namespace corvella::host::commands
