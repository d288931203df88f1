// `RelayLink`: the host's link to a relay as the shared state holds it and the commands use it:
// messages queued for the relay, whether a connection is open, and, by destroying it, an end for
// good. The relay client's `HostClient` (relay_client/host_client.h) is the link the program
// makes; `LocalServerState` owns the current one, reached only under its lock (the main thread).
// No call blocks or waits for the network.
#pragma once

#include "corvella/relay/protocol/host_message.h"

namespace corvella::host {

class RelayLink {
public:
  // Ends the link for good; queued messages are dropped.
  virtual ~RelayLink() = default;
  // Queues the message for the relay, or drops it when the link is not running.
  virtual void send(relay::HostMessage message) const = 0;
  // Whether a connection to the relay is open right now.
  [[nodiscard]] virtual bool is_connected() const = 0;
};

} // namespace corvella::host
