// The relay side of the host: the asynchronous runtime that carries a local relay and the host's
// relay client, the local relay's state and bound address, and the client itself. Behind one
// mutex, taken after the session's and before `DbState`'s. All four are none at start; stopping
// the local relay clears them in the order client, server, runtime, address.
#pragma once

#include "corvella/host/state/relay_link.h"

#include <memory>
#include <optional>
#include <string>

namespace corvella::relay {
class Runtime;
class ServerState;
} // namespace corvella::relay

namespace corvella::host {

struct LocalServerState {
  LocalServerState();
  LocalServerState(LocalServerState&&) noexcept;
  LocalServerState& operator=(LocalServerState&&) noexcept;
  ~LocalServerState();

  std::unique_ptr<relay::Runtime> runtime;
  std::shared_ptr<relay::ServerState> server;
  std::optional<std::string> addr; // the local relay's bound address, "ip:port"
  std::unique_ptr<RelayLink> host_client; // the relay client, none while no relay is joined
};

} // namespace corvella::host
