// A relay link for the commands' tests: never connected, it puts every message sent on it on a
// channel whose receiving end the test reads. Usable from any thread, like the channel.
#pragma once

#include "corvella/host/state/relay_link.h"
#include "corvella/relay/protocol/host_message.h"
#include "corvella/support/channel.h"

#include <utility>

namespace corvella::host::testing {

class RecordingRelayLink final : public RelayLink {
public:
  explicit RecordingRelayLink(support::Sender<relay::HostMessage> sent) : sent_(std::move(sent)) {}

  // Puts the message on the channel; dropped once the test's end is gone.
  void send(relay::HostMessage message) const override;
  [[nodiscard]] bool is_connected() const override { return false; }

private:
  support::Sender<relay::HostMessage> sent_;
};

} // namespace corvella::host::testing
