// The request commands: a singer's request for a library file (placed by the engine's rule, or
// as a late arrival at the front of the next round), a request by song name only, and a late
// slot for an existing request. Song paths are resolved before the session is locked; each
// success tells the relay about the new rotation.
#pragma once

#include "corvella/host/state/db_state.h"
#include "corvella/host/state/guarded.h"
#include "corvella/host/state/library_watcher_state.h"
#include "corvella/host/state/local_server_state.h"
#include "corvella/host/state/session_state.h"
#include "corvella/host/state/song_file_map.h"

#include <expected>
#include <string>
#include <string_view>

namespace corvella::host::commands {

// The state the two file requests work on.
struct RequestState {
  SessionState& session;
  Guarded<LocalServerState>& local_server;
  SongFileMapState& files;
  Guarded<LibraryWatcherState>& watcher;
  Guarded<DbState>& db;
};

// The song the interface picked.
struct SongChoice {
  std::string filepath;
  std::string title;
  std::string artist;
};

// "Added: {} → {} (Round {}, Position {})" (position from 1). Errors: the two path texts,
// "Singer not found: {}", a placement error text.
[[nodiscard]] std::expected<std::string, std::string>
add_song_request(const RequestState& state, std::string_view singer_name, const SongChoice& song);

// "Added late arrival: {} → {} (before current singer next round)". An unknown stage name
// becomes a new singer. Errors: the two path texts.
[[nodiscard]] std::expected<std::string, std::string>
add_late_arrival_song_request(const RequestState& state, std::string_view singer_name,
                              const SongChoice& song);

// "Request placed: {} -> {} (Round {}, Position {})"; no song file is recorded.
// Errors: "Singer not found: {}", a placement error text.
[[nodiscard]] std::expected<std::string, std::string>
submit_request(SessionState& session, Guarded<LocalServerState>& local_server,
               std::string_view singer_name, std::string_view song_name);

// Gives an existing request a slot at the front of the round after the current one; a slot it
// held before is vacated, as a move does. Errors: "Invalid singer_id: {}",
// "Invalid request_id: {}", "Request not found", the engine's refusal of a round out of reach.
[[nodiscard]] std::expected<void, std::string>
add_late_arrival(SessionState& session, Guarded<LocalServerState>& local_server,
                 std::string_view singer_id, std::string_view request_id);

} // namespace corvella::host::commands
