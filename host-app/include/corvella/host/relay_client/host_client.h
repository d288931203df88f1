// Folder relay_client/: the host's WebSocket client of a relay, the local one or a remote one: this
// handle, its session on the relay runtime (src/relay_client/relay_session.h) and what it does with
// each message the relay forwards (server_messages.h). Above library/, since a browse is answered
// from the catalog; the relay itself is local-server/.
//
// `HostClient`: the host's handle of its relay client, the `RelayLink` held in
// `LocalServerState.host_client` and reached only under that lock (the main thread).
//
// `start` begins one session on the relay runtime (src/relay_client/relay_session.h): it
// connects as the relay's host peer over WebSocket, sends the queued `HostMessage`s in order and
// hands what the relay sends to `handle_server_message`. When an open connection ends for any cause
// but `close` (or the runtime ending), the session tries again with a capped back-off, 0.5 s
// doubling to 10 s, until it is back. The events "host-connected" (each time a connection opens),
// "host-disconnected" (once per lost connection) and "host-connection-failed" (the first
// connection could not be made; the session then ends) tell the interface.
//
// `send` never blocks and never waits for the network: the message waits in the session's queue
// while no connection is open and goes out once one is. A message larger than the relay takes
// (`relay::kHostMessageLimit`) is refused here, with a line on standard error. A client that is
// not running (never started, closed, or whose first connection failed) drops every message.
// `is_connected` tells whether a connection is open at this moment. Destroying or replacing the
// client closes its session. A client holds no Asio object, so it may outlive its runtime.
#pragma once

#include "corvella/host/platform/app_handle.h"
#include "corvella/host/state/relay_link.h"
#include "corvella/relay/protocol/host_message.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace corvella::relay {
class Runtime;
} // namespace corvella::relay

namespace corvella::host {

class RelaySession;

class HostClient final : public RelayLink {
public:
  // A client that was never started: every message is dropped; not connected.
  HostClient() = default;
  HostClient(HostClient&&) noexcept = default;
  HostClient& operator=(HostClient&& other) noexcept;
  HostClient(const HostClient&) = delete;
  HostClient& operator=(const HostClient&) = delete;
  ~HostClient() override;

  // Queues the message for the relay; dropped when the client is not running, or refused with a
  // line on standard error when it is larger than the relay takes.
  void send(relay::HostMessage message) const override;

  // Whether a connection to the relay is open right now.
  [[nodiscard]] bool is_connected() const override;
  // Whether the session is still connected or trying to be: started, not closed, not given up.
  [[nodiscard]] bool is_running() const;
  // Whether nothing of a session is left on the runtime: never started, or closed (or given up)
  // with every one of its tasks ended, a write that the close cancelled among them.
  [[nodiscard]] bool is_wound_down() const;

  // Closes any earlier session and connects to `url` in the background; never blocks.
  // REQUIRES: `runtime` is multi-threaded (a library browse blocks the reader while it searches).
  void start(relay::Runtime& runtime, AppHandle app, std::filesystem::path db_path,
             std::string url);
  // The local relay at "127.0.0.1:{port}", with the relay's host token.
  void connect_local(relay::Runtime& runtime, AppHandle app, std::filesystem::path db_path,
                     std::uint16_t port, std::string_view token);
  // A remote relay: "{base}/ws/host?token={token}", trailing "/" of the base removed and the
  // token percent-encoded.
  void connect_cloud(relay::Runtime& runtime, AppHandle app, std::filesystem::path db_path,
                     std::string_view base_url, std::string_view token);
  // Ends the session for good: an open connection is closed ("host-disconnected" follows), a
  // connection being made or a pause between tries is given up, queued messages are dropped.
  void close() const;

private:
  std::weak_ptr<RelaySession> session_; // owned by its own tasks on the runtime
};

// The URL of the local relay's host route.
[[nodiscard]] std::string local_host_url(std::uint16_t port, std::string_view token);
// The URL of a remote relay's host route.
[[nodiscard]] std::string cloud_host_url(std::string_view base_url, std::string_view token);
// The URL as lines and events show it: everything from the first "?" on left out.
[[nodiscard]] std::string shown_url(std::string_view url);

} // namespace corvella::host
