// What the host tells the relay (and through it every singer's device) about the show: the
// rotation after each change, a confirmed request, and any other message, each queued on the
// relay client when one is set up (connected or not) and dropped otherwise. Nothing here waits
// for the network or reports a failure. Callers that hold the session take the
// `LocalServerState` lock inside it.
#pragma once

#include "corvella/host/state/guarded.h"
#include "corvella/host/state/local_server_state.h"
#include "corvella/relay/protocol/host_message.h"
#include "corvella/rotation/models/session.h"

#include <cstdint>
#include <string_view>

namespace corvella::host {

// The rotation as singers see it: per round its number and one text per occupied slot (the
// view's names joined by ", "), the play pointer as indexes from 0, and the session's own
// playing flag.
[[nodiscard]] relay::HostMessage rotation_update_message(const rotation::Session& session);

// Sends `message` when a relay client is set up.
void maybe_send(Guarded<LocalServerState>& local_server, relay::HostMessage message);

// Sends the rotation update when a relay client is set up; builds nothing otherwise.
void maybe_broadcast_rotation(Guarded<LocalServerState>& local_server,
                              const rotation::Session& session);

// Sends a request confirmation (round from 1, slot index from 0) when a client is set up.
void maybe_broadcast_request_confirmed(Guarded<LocalServerState>& local_server,
                                       std::string_view singer_name, std::uint32_t round,
                                       std::uint32_t position);

} // namespace corvella::host
