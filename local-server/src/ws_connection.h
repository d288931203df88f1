// One upgraded WebSocket connection shared by its receive task and its send task.
//
// Both tasks run on the socket's strand (the executor the socket was accepted with), so the
// connection is touched from that strand only; `send_loop`'s source may be woken from any thread.
// The receive task reads frames; the send task writes each outgoing text as one text frame. When
// the receive task ends it wakes the send task so that the connection is released at once. A
// connection cut for lagging is closed only once the receive task has handled every frame the
// relay had taken off its socket. The connection lives as long as one of its tasks holds it. The
// WebSocket layer stays inside ws_connection.cpp.
#pragma once

#include "corvella/relay/broadcast_channel.h"
#include "corvella/relay/server_state.h"
#include "http_types.h"

#include <chrono>
#include <cstddef>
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
  // Takes over an HTTP stream whose executor is the socket's strand. The handshake and the closing
  // handshake are bounded; once open, a ping goes out when nothing has arrived for half of
  // `idle_timeout`, and the socket is closed when nothing has arrived for all of it. A peer that
  // answers pings may stay silent for ever.
  WsConnection(beast::tcp_stream stream, std::size_t message_limit,
               std::chrono::milliseconds idle_timeout);
  ~WsConnection();
  WsConnection(const WsConnection&) = delete;
  WsConnection& operator=(const WsConnection&) = delete;

  // Completes the upgrade; false when it did not (the standard rejection has been written).
  asio::awaitable<bool> accept(const HttpRequest& request);

  // The next complete message: text, anything else (binary), or the end (close frame, error,
  // end of stream, message above the limit). Pings are answered by the WebSocket layer.
  asio::awaitable<Frame> read();

  // The receive task's loop: reads the peer's messages until the end, handing each text to
  // `handle` and awaiting it before the next read (other messages are passed over), then wakes the
  // send task so that it ends. `handle` is kept until then.
  asio::awaitable<void> receive_texts(std::function<asio::awaitable<void>(std::string)> handle);

  // Sends a close frame saying the first message was unreadable, and waits for the answer.
  asio::awaitable<void> close_unreadable();

  // Writes every text of `subscription` as one text frame until the receive task has ended, a
  // write fails, or the subscription lags or closes. The subscription paces the channel's senders
  // from the start. A lag (the last resort of the stall rule, pacing.h) cuts the connection with a
  // close frame ("try again later"), so the peer learns that it missed messages and can
  // reconnect; the close goes out once the frames already read from the peer are handled (at once
  // when its socket holds nothing more). `self` keeps the connection alive meanwhile.
  static asio::awaitable<void> send_loop(std::shared_ptr<WsConnection> self,
                                         BroadcastReceiver<SharedText> subscription);

private:
  // Called when the receive task has ended; ends the send task at its next wait.
  void receive_ended();
  // Closes with "try again later" once nothing read from the peer is left unhandled.
  void cut_when_drained();
  // Called each time the WebSocket layer asks the socket for more bytes.
  void on_socket_read();
  void start_cut();

  struct Impl;
  std::unique_ptr<Impl> impl_;
};

} // namespace corvella::relay::detail
