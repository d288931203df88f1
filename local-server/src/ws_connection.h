// One upgraded WebSocket connection shared by its receive task and its send task.
//
// Both tasks run on the socket's strand (the executor the socket was accepted with), so the
// connection is touched from that strand only; `send_loop`'s source may be woken from any thread.
// The receive task reads frames; the send task writes each outgoing text as one text frame. When
// the receive task ends it wakes the send task so that the connection is released at once. The
// connection lives as long as one of its tasks holds it. The WebSocket layer stays inside
// ws_connection.cpp.
#pragma once

#include "corvella/relay/broadcast_channel.h"
#include "http_types.h"

#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <string>

namespace corvella::relay::detail {

// One frame as the relay sees it.
struct Frame {
  enum class Kind { Text, Other, Ended };
  Kind kind = Kind::Ended;
  std::string text;
};

class WsConnection : public std::enable_shared_from_this<WsConnection> {
public:
  // The next outgoing text, or why there is none (Empty parks the given waker).
  using NextText = std::function<std::expected<std::string, RecvError>(std::function<void()>)>;

  // Takes over an HTTP stream whose executor is the socket's strand. No idle limit: a phone may
  // stay silent; the handshake and the closing handshake are bounded.
  WsConnection(beast::tcp_stream stream, std::size_t message_limit);
  ~WsConnection();
  WsConnection(const WsConnection&) = delete;
  WsConnection& operator=(const WsConnection&) = delete;

  // Completes the upgrade; false when it did not (the standard rejection has been written).
  asio::awaitable<bool> accept(const HttpRequest& request);

  // The next complete message: text, anything else (binary), or the end (close frame, error,
  // end of stream, message above the limit). Pings are answered by the WebSocket layer.
  asio::awaitable<Frame> read();

  // Sends a close frame saying the first message was unreadable, and waits for the answer.
  asio::awaitable<void> close_unreadable();

  // Called by the receive task when it has ended; ends the send task at its next wait.
  void receive_ended();

  // Writes every text of `next` as one text frame until the receive task has ended, a write
  // fails, or the source lags or closes. A lagging source closes the socket, so the peer learns
  // that it missed messages and can reconnect. `self` keeps the connection alive meanwhile.
  static asio::awaitable<void> send_loop(std::shared_ptr<WsConnection> self, NextText next);

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The texts of a broadcast subscription, each message written by `write`.
template <class Msg, class Write>
WsConnection::NextText texts_of(BroadcastReceiver<Msg> subscription, Write write) {
  auto rx = std::make_shared<BroadcastReceiver<Msg>>(std::move(subscription));
  return [rx, write](std::function<void()> waker) -> std::expected<std::string, RecvError> {
    auto next = rx->try_recv_or_park(std::move(waker));
    if (!next) {
      return std::unexpected(next.error());
    }
    return write(*next);
  };
}

} // namespace corvella::relay::detail
