/*
 * Each sent message goes on the test's channel; a refused send is ignored.
 */
#include "fakes/recording_relay_link.h"

namespace corvella::host::testing {

void RecordingRelayLink::send(relay::HostMessage message) const {
  (void)sent_.send(std::move(message));
}

} // namespace corvella::host::testing
