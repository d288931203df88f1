#include "corvella/host/state/local_server_state.h"

#include "corvella/relay/runtime.h"
#include "corvella/relay/server_state.h"

namespace corvella::host {

LocalServerState::LocalServerState() = default;
LocalServerState::LocalServerState(LocalServerState&&) noexcept = default;
LocalServerState& LocalServerState::operator=(LocalServerState&&) noexcept = default;

// The client goes first, the runtime (which ends every task on it) after the relay state.
LocalServerState::~LocalServerState() {
  host_client.reset();
  server.reset();
  runtime.reset();
}

} // namespace corvella::host
