#include "corvella/host/relay/host_client.h"

namespace corvella::host {

void HostClient::send(relay::HostMessage message) const {
  // A closed queue drops the message; nobody waits for it.
  (void)sender.send(std::move(message));
}

} // namespace corvella::host
