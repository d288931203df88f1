#include "ws_connection.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <functional>
#include <utility>

namespace corvella::relay::detail {

namespace websocket = beast::websocket;

namespace {

// The TCP stream under a connection's WebSocket. It tells its owner each time the WebSocket layer
// has used up the bytes it read before (no whole frame is left in its buffer) and asks the socket
// for more; everything else passes straight through.
class WatchedStream {
public:
  using executor_type = beast::tcp_stream::executor_type;

  explicit WatchedStream(beast::tcp_stream next) : next_(std::move(next)) {}

  executor_type get_executor() noexcept { return next_.get_executor(); }
  beast::tcp_stream& next_layer() noexcept { return next_; }
  const beast::tcp_stream& next_layer() const noexcept { return next_; }

  template <class Buffers, class Handler>
  decltype(auto) async_read_some(const Buffers& buffers, Handler&& handler) {
    if (on_socket_read) {
      on_socket_read();
    }
    return next_.async_read_some(buffers, std::forward<Handler>(handler));
  }
  template <class Buffers, class Handler>
  decltype(auto) async_write_some(const Buffers& buffers, Handler&& handler) {
    return next_.async_write_some(buffers, std::forward<Handler>(handler));
  }

  std::function<void()> on_socket_read; // runs on the strand, inside the WebSocket layer

private:
  beast::tcp_stream next_;
};

// The WebSocket layer's closing of the stream: that of the TCP stream underneath.
template <class Handler>
void async_teardown(beast::role_type role, WatchedStream& stream, Handler&& handler) {
  using websocket::async_teardown;
  async_teardown(role, stream.next_layer(), std::forward<Handler>(handler));
}

} // namespace

struct WsConnection::Impl {
  explicit Impl(beast::tcp_stream stream) : ws(std::move(stream)), wake(ws.get_executor()) {}

  websocket::stream<WatchedStream> ws;
  asio::steady_timer wake; // cancelled to wake the send task
  bool receive_ended = false;
  bool reading = false;     // a read() is in progress
  bool socket_wait = false; // ... and the WebSocket layer has asked the socket for more
  bool cut_pending = false; // the connection lagged: close once nothing read is left unhandled
  bool cutting = false;     // the close has begun

  // Whether the peer's socket holds no byte the WebSocket layer has not taken yet.
  bool socket_empty() {
    beast::error_code ec;
    const std::size_t waiting = beast::get_lowest_layer(ws).socket().available(ec);
    return ec || waiting == 0;
  }
};

WsConnection::WsConnection(beast::tcp_stream stream, std::size_t message_limit,
                           std::chrono::milliseconds idle_timeout)
    : impl_(std::make_unique<Impl>(std::move(stream))) {
  auto& ws = impl_->ws;
  beast::get_lowest_layer(ws).expires_never();
  auto timeouts = websocket::stream_base::timeout::suggested(beast::role_type::server);
  timeouts.idle_timeout = idle_timeout;
  timeouts.keep_alive_pings = true;
  ws.set_option(timeouts);
  ws.read_message_max(message_limit);
  ws.text(true);
  // The WebSocket layer only calls it while one of this connection's reads runs.
  ws.next_layer().on_socket_read = [this] { on_socket_read(); };
}

WsConnection::~WsConnection() = default;

asio::awaitable<bool> WsConnection::accept(const HttpRequest& request) {
  auto [ec] = co_await impl_->ws.async_accept(request, use_nothrow);
  co_return !ec;
}

asio::awaitable<Frame> WsConnection::read() {
  beast::flat_buffer buffer;
  impl_->reading = true;
  impl_->socket_wait = false;
  auto [ec, n] = co_await impl_->ws.async_read(buffer, use_nothrow);
  impl_->reading = false;
  impl_->socket_wait = false;
  if (ec) {
    co_return Frame{Frame::Kind::Ended, {}};
  }
  if (!impl_->ws.got_text()) {
    co_return Frame{Frame::Kind::Other, {}};
  }
  co_return Frame{Frame::Kind::Text, beast::buffers_to_string(buffer.data())};
}

asio::awaitable<void>
WsConnection::receive_texts(std::function<asio::awaitable<void>(std::string)> handle) {
  for (;;) {
    Frame frame = co_await read();
    if (frame.kind == Frame::Kind::Ended) {
      break;
    }
    if (frame.kind == Frame::Kind::Text) {
      co_await handle(std::move(frame.text));
    }
  }
  receive_ended();
}

asio::awaitable<void> WsConnection::close_unreadable() {
  static_cast<void>(
      co_await impl_->ws.async_close(websocket::close_code::policy_error, use_nothrow));
}

void WsConnection::receive_ended() {
  impl_->receive_ended = true;
  impl_->wake.cancel();
}

void WsConnection::cut_when_drained() {
  impl_->cut_pending = true;
  if (impl_->reading && impl_->socket_wait && impl_->socket_empty()) {
    start_cut();
  }
}

void WsConnection::on_socket_read() {
  impl_->socket_wait = true;
  if (impl_->cut_pending && !impl_->cutting && impl_->socket_empty()) {
    // Not from inside the WebSocket layer's own read: once that read waits on the socket.
    asio::post(impl_->ws.get_executor(), [weak = weak_from_this()] {
      if (auto self = weak.lock()) {
        self->start_cut();
      }
    });
  }
}

void WsConnection::start_cut() {
  if (impl_->cutting || impl_->receive_ended) {
    return;
  }
  impl_->cutting = true;
  // The read in progress ends when the peer answers the close (or the close times out).
  asio::co_spawn(
      impl_->ws.get_executor(),
      [](std::shared_ptr<WsConnection> self) -> asio::awaitable<void> {
        static_cast<void>(co_await self->impl_->ws.async_close(
            websocket::close_code::try_again_later, use_nothrow));
      }(shared_from_this()),
      asio::detached);
}

asio::awaitable<void> WsConnection::send_loop(std::shared_ptr<WsConnection> self,
                                              BroadcastReceiver<SharedText> subscription) {
  Impl& impl = *self->impl_;
  subscription.pace_senders();
  // Called by a sender on any thread; the timer is only touched on the strand. A weak reference:
  // a parked waker must not keep a finished connection alive.
  const auto waker = [weak = std::weak_ptr<WsConnection>(self), executor = impl.ws.get_executor()] {
    asio::post(executor, [weak] {
      if (auto connection = weak.lock()) {
        connection->impl_->wake.cancel();
      }
    });
  };
  for (;;) {
    if (impl.receive_ended) {
      co_return;
    }
    const auto text = subscription.try_recv_or_park(waker);
    if (text) {
      // `text` holds the shared buffer until the write is done.
      auto [ec, n] = co_await impl.ws.async_write(asio::buffer(**text), use_nothrow);
      if (ec) {
        co_return;
      }
      continue;
    }
    switch (text.error().kind) {
    case RecvError::Kind::Lagged:
      self->cut_when_drained();
      co_return;
    case RecvError::Kind::Closed:
      co_return;
    case RecvError::Kind::Empty:
      impl.wake.expires_at(asio::steady_timer::time_point::max());
      static_cast<void>(co_await impl.wake.async_wait(use_nothrow));
      break;
    }
  }
}

} // namespace corvella::relay::detail
