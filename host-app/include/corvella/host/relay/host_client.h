// `HostClient`: the host's handle of its relay client, held in `LocalServerState.host_client`
// and reached only under that lock. `sender` is the sending end of the current outgoing queue of
// `HostMessage`s (unbounded, first in first out; the connection's writer is its consumer);
// `connected` is shared with every connection task the client starts.
//
// `send` never blocks and never waits for the network; a message sent while the queue is closed
// (never started, or its connection ended) is dropped without a report.
//
// `start` spawns one connection task on the relay runtime: it connects as the relay's host peer
// over WebSocket, then runs a writer (queue to relay) and a reader (relay to events and library
// replies) until either side ends; the events "host-connected", "host-connection-failed" and
// "host-disconnected" tell the interface. `close` ends the client's connection, so a replaced
// client never keeps running.
#pragma once

#include "corvella/host/platform/app_handle.h"
#include "corvella/host/relay/outgoing_sender.h"
#include "corvella/relay/protocol/host_message.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace corvella::relay {
class Runtime;
} // namespace corvella::relay

namespace corvella::host {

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

  // Makes a fresh queue and connects to `url` in the background; never blocks.
  void start(relay::Runtime& runtime, AppHandle app, std::filesystem::path db_path,
             std::string url);
  // The local relay at "127.0.0.1:{port}", with the relay's host token.
  void connect_local(relay::Runtime& runtime, AppHandle app, std::filesystem::path db_path,
                     std::uint16_t port, std::string_view token);
  // A remote relay: "{base}/ws/host?token={token}", trailing "/" of the base removed and the
  // token percent-encoded.
  void connect_cloud(relay::Runtime& runtime, AppHandle app, std::filesystem::path db_path,
                     std::string_view base_url, std::string_view token);
  // Ends the connection this client started (at once when open, right after it opens otherwise).
  void close() const;

  OutgoingSender sender;
  std::shared_ptr<std::atomic<bool>> connected = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<std::atomic<bool>> closing = std::make_shared<std::atomic<bool>>(false);
};

// The URL of the local relay's host route.
[[nodiscard]] std::string local_host_url(std::uint16_t port, std::string_view token);
// The URL of a remote relay's host route.
[[nodiscard]] std::string cloud_host_url(std::string_view base_url, std::string_view token);
// The URL as lines and events show it: everything from the first "?" on left out.
[[nodiscard]] std::string shown_url(std::string_view url);

} // namespace corvella::host
