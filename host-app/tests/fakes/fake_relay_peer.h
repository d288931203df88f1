// A scripted stand-in for a relay: a WebSocket server on a loopback address at a port the system
// chose,
// for the host's relay client to connect to. It takes one connection at a time, records the
// target (path and query) of each upgrade request and every text frame it receives, and sends
// the frames and the close the test asks for. Runs on a thread of its own; every wait is bounded.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace corvella::host::testing {

inline constexpr std::chrono::seconds kPeerWait{10};

class FakeRelayPeer {
public:
  // Listens on `address` (an IPv4 or IPv6 address); throws when it cannot.
  explicit FakeRelayPeer(const std::string& address = "127.0.0.1");
  ~FakeRelayPeer();
  FakeRelayPeer(const FakeRelayPeer&) = delete;
  FakeRelayPeer& operator=(const FakeRelayPeer&) = delete;

  [[nodiscard]] std::uint16_t port() const;
  // "ws://{address}:{port}", the base URL of this peer (an IPv6 address in brackets).
  [[nodiscard]] std::string base_url() const;

  // The target of the latest accepted upgrade, once one has come; nothing by the deadline.
  [[nodiscard]] std::optional<std::string> wait_target();
  // The next text frame from the host, oldest first; nothing by the deadline.
  [[nodiscard]] std::optional<std::string> next_message(std::chrono::milliseconds wait = kPeerWait);
  // Sends one frame to the connected host and waits until it is written; false when it was not.
  bool send(const std::string& text);
  bool send_binary(const std::string& bytes);
  // Ends the connection with a close frame; false when that could not be done.
  bool close();

  struct Impl;

private:
  std::unique_ptr<Impl> impl_;
};

} // namespace corvella::host::testing
