// Blocking test clients for the relay: one HTTP request, and a WebSocket client whose frames are
// read in the background into a queue. Every wait is bounded.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace corvella::relay::testing {

inline constexpr std::chrono::seconds kWait{10};

struct HttpReply {
  int status = 0;
  std::string content_type;
  std::string body;
};

// Sends `method` `target` to 127.0.0.1:`port` (with WebSocket upgrade headers when `upgrade`) and
// reads the answer; nothing on a connection failure or timeout.
std::optional<HttpReply> http_request(std::uint16_t port, const std::string& method,
                                      const std::string& target, bool upgrade = false);

struct Received {
  enum class Kind { Text, Closed, Timeout };
  Kind kind = Kind::Timeout;
  std::string text;
};

class WsClient {
public:
  // Connects and upgrades; on refusal `status` (if given) receives the HTTP status (0: no answer).
  static std::unique_ptr<WsClient> connect(std::uint16_t port, const std::string& target,
                                           int* status = nullptr);
  ~WsClient();

  // Sends one text frame; false when it could not be sent in time.
  bool send(const std::string& text);
  // Sends one binary frame.
  bool send_binary(const std::string& bytes);
  // The next text frame, or Closed when the server ended the connection, or Timeout.
  Received read(std::chrono::milliseconds wait = kWait);
  // Sends a close frame (the client stays until destroyed).
  void close();
  // Stops taking frames off the socket after the one being read, as a phone whose screen locked;
  // `resume_reading` goes on from there.
  void pause_reading();
  void resume_reading();

  struct Impl;

private:
  explicit WsClient(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// A WebSocket client that never reads: it answers no ping and takes nothing off its socket, as a
// phone that vanished or stopped reading. Sends are synchronous.
class SilentClient {
public:
  // Connects and upgrades; nullptr on failure.
  static std::unique_ptr<SilentClient> connect(std::uint16_t port, const std::string& target);
  ~SilentClient();

  // Sends one text frame; false on failure.
  bool send(const std::string& text);
  // Sends one ping / pong frame; false on failure.
  bool ping();
  bool pong();

  struct Impl;

private:
  explicit SilentClient(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// A WebSocket client that reads one frame every `gap` on a thread of its own and passes it over,
// with a small receive buffer: a phone on a weak link, which holds its server's senders to its
// pace while it is never long without reading.
class SlowClient {
public:
  // Connects, upgrades and sends `first` as one text frame, then starts reading; nullptr on
  // failure.
  static std::unique_ptr<SlowClient> connect(std::uint16_t port, const std::string& target,
                                             const std::string& first,
                                             std::chrono::milliseconds gap);
  // Stops reading and drops the connection.
  ~SlowClient();

  struct Impl;

private:
  explicit SlowClient(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

} // namespace corvella::relay::testing
