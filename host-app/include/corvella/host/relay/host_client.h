// `HostClient`: the host's handle of its relay client, held in `LocalServerState.host_client`
// and reached only under that lock. `sender` is the sending end of the current outgoing queue of
// `HostMessage`s (unbounded, first in first out; the connection's writer is its consumer);
// `connected` is shared with every connection task the client starts.
//
// `send` never blocks and never waits for the network; a message sent while the queue is closed
// (never started, or its connection ended) is dropped without a report.
#pragma once

#include "corvella/relay/protocol/host_message.h"
#include "corvella/support/channel.h"

#include <atomic>
#include <memory>

namespace corvella::host {

using HostMessageSender = support::Sender<relay::HostMessage>;
using HostMessageReceiver = support::Receiver<relay::HostMessage>;

class HostClient {
public:
  // A client that was never started: its queue is closed, so every message is dropped, and it
  // reports itself not connected.
  HostClient() = default;
  // A client whose messages go to the queue behind `sender`.
  explicit HostClient(HostMessageSender sender) : sender(std::move(sender)) {}

  // Puts the message on the current queue; dropped silently when the queue is closed.
  void send(relay::HostMessage message) const;

  [[nodiscard]] bool is_connected() const { return connected->load(std::memory_order_relaxed); }

  HostMessageSender sender;
  std::shared_ptr<std::atomic<bool>> connected = std::make_shared<std::atomic<bool>>(false);
};

} // namespace corvella::host
