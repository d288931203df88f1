// The singer and rotation edit commands: add, list, remove singers; cancel and move a request;
// pause and unpause a singer found by exact stage name. Thin layers over the rotation engine
// that keep the song-file map and the audio thread in step with a removal and tell the relay
// about the new rotation.
#pragma once

#include "corvella/host/commands/views.h"
#include "corvella/host/state/audio_state.h"
#include "corvella/host/state/guarded.h"
#include "corvella/host/state/local_server_state.h"
#include "corvella/host/state/session_state.h"
#include "corvella/host/state/song_file_map.h"

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace corvella::host::commands {

// The state the removal commands work on.
struct RemovalState {
  SessionState& session;
  SongFileMapState& files;
  AudioState& audio;
  Guarded<LocalServerState>& local_server;
};

// A new singer with exactly that name (none is checked); returns its id as text.
[[nodiscard]] std::string add_singer(SessionState& session, Guarded<LocalServerState>& local_server,
                                     std::string name);

// Every singer, oldest first (ties in the store's order).
[[nodiscard]] std::vector<SingerView> get_singers(SessionState& session);

// Removes the singer and cancels its open requests: "Removed {}{}" with " and {} queued song{}"
// when it had any. Stops the audio when one of them was playing. Errors:
// "Invalid singer_id: {}", "Singer not found".
[[nodiscard]] std::expected<std::string, std::string> delete_singer(const RemovalState& state,
                                                                    std::string_view singer_id);

// Cancels the request whatever its state: "Cancelled song request for {}". Errors:
// "Invalid request_id: {}", "Request not found".
[[nodiscard]] std::expected<std::string, std::string> delete_request(const RemovalState& state,
                                                                     std::string_view request_id);

// Moves the request's slot to round `to_round` (from 1), slot `to_position` (from 0). An unknown
// or unplaced request changes nothing. Errors: "Invalid request_id: {}", the engine's refusal of
// a round out of reach.
[[nodiscard]] std::expected<void, std::string>
move_singer(SessionState& session, Guarded<LocalServerState>& local_server,
            std::string_view request_id, std::uint32_t to_round, std::uint64_t to_position);

// Pause for one hour / unpause the first singer with exactly that stage name.
// Error: "Singer not found: {}".
[[nodiscard]] std::expected<void, std::string> pause_singer(SessionState& session,
                                                            Guarded<LocalServerState>& local_server,
                                                            std::string_view singer_name);
[[nodiscard]] std::expected<void, std::string>
unpause_singer(SessionState& session, Guarded<LocalServerState>& local_server,
               std::string_view singer_name);

} // namespace corvella::host::commands
