#include "ws_connection.h"

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>

namespace corvella::relay::detail {

namespace websocket = beast::websocket;

struct WsConnection::Impl {
  explicit Impl(beast::tcp_stream stream) : ws(std::move(stream)), wake(ws.get_executor()) {}

  websocket::stream<beast::tcp_stream> ws;
  asio::steady_timer wake; // cancelled to wake the send task
  bool receive_ended = false;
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
}

WsConnection::~WsConnection() = default;

asio::awaitable<bool> WsConnection::accept(const HttpRequest& request) {
  auto [ec] = co_await impl_->ws.async_accept(request, use_nothrow);
  co_return !ec;
}

asio::awaitable<Frame> WsConnection::read() {
  beast::flat_buffer buffer;
  auto [ec, n] = co_await impl_->ws.async_read(buffer, use_nothrow);
  if (ec) {
    co_return Frame{Frame::Kind::Ended, {}};
  }
  if (!impl_->ws.got_text()) {
    co_return Frame{Frame::Kind::Other, {}};
  }
  co_return Frame{Frame::Kind::Text, beast::buffers_to_string(buffer.data())};
}

asio::awaitable<void> WsConnection::close_unreadable() {
  static_cast<void>(
      co_await impl_->ws.async_close(websocket::close_code::policy_error, use_nothrow));
}

void WsConnection::receive_ended() {
  impl_->receive_ended = true;
  impl_->wake.cancel();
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
      static_cast<void>(
          co_await impl.ws.async_close(websocket::close_code::try_again_later, use_nothrow));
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
