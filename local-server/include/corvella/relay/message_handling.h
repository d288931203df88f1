// What the relay does with each message it reads, apart from the sockets: the naming of a singer
// connection from its first message, the handling of each singer message, and the singer message
// made from each host message. Stateless functions; any thread.
#pragma once

#include "corvella/relay/protocol/host_message.h"
#include "corvella/relay/protocol/server_to_singer_message.h"
#include "corvella/relay/protocol/singer_message.h"
#include "corvella/relay/server_state.h"

#include <string>

namespace corvella::relay {

// The name of a connection whose first message is `first`: the "connect_to_show" name, else the
// "submit_request" singer name, else "anonymous". Used exactly as received.
[[nodiscard]] std::string connection_name(const SingerMessage& first);

// The channels that handling a message publishes to (one message on each at most).
struct Audience {
  bool hosts = false;
  bool singers = false;
};
[[nodiscard]] Audience audience_of(const SingerMessage& message);

// Carries out one message of the connection named `name`: forwards it to the hosts, counts
// applause, or logs and ignores a social message. The connection calls it once each channel of
// the message's audience has room (see the relay's flow control), an applause tap in its turn
// among the phone's waiting taps.
void handle_singer_message(ServerState& state, const std::string& name, SingerMessage message);

// The message every singer receives for `message` from a host.
[[nodiscard]] ServerToSingerMessage singer_message_for(HostMessage message);

} // namespace corvella::relay
