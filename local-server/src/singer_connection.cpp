// Singer connections: named by their first message, forwarding to the hosts, receiving every
// singer broadcast.
#include "connections.h"
#include "corvella/relay/message_handling.h"
#include "corvella/relay/protocol/message_limits.h"
#include "corvella/relay/server.h"
#include "corvella/relay/socket_options.h"
#include "corvella/support/log.h"
#include "flow_control.h"
#include "waiting_taps.h"
#include "ws_connection.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <fmt/format.h>
#include <variant>

namespace corvella::relay::detail {
namespace {

// Handles one message once each channel it publishes to has room for it; the phone's next frame is
// not read meanwhile. An applause tap goes to the phone's waiting taps instead, which handle it in
// turn the same way, so the phone's next message is read at once (unless a tap waits already).
asio::awaitable<void> handle_read(ServerState& state, WaitingTaps& taps, const std::string& name,
                                  SingerMessage message) {
  if (std::holds_alternative<singer_message::SendApplause>(message)) {
    co_await taps.add();
  } else {
    co_await handle_when_room(state, name, std::move(message));
  }
}

// Handles the first message, then every readable text frame, until the phone leaves; then, once
// every tap it sent is counted, unregisters the name once the hosts' channel has room for the news.
// The disconnect is an explicit step after the loop, never a destructor, so a runtime that is shut
// down with the task suspended publishes nothing.
asio::awaitable<void> singer_receive_task(std::shared_ptr<WsConnection> connection,
                                          std::shared_ptr<ServerState> state, std::string name,
                                          SingerMessage first) {
  const auto taps = std::make_shared<WaitingTaps>(state, name, co_await asio::this_coro::executor);
  co_await handle_read(*state, *taps, name, std::move(first));
  co_await connection->receive_texts([&](std::string text) -> asio::awaitable<void> {
    if (auto message = read_singer_message(text)) { // a later unreadable frame is dropped silently
      co_await handle_read(*state, *taps, name, std::move(*message));
    }
  });
  co_await taps->all_counted();
  const Room room = co_await wait_for_room(state->host_channel());
  state->disconnect_singer(name);
}

} // namespace

asio::awaitable<void> handle_singer_socket(beast::tcp_stream stream, HttpRequest request,
                                           std::shared_ptr<ServerState> state,
                                           ConnectionSettings settings) {
  // Subscribed before anything is read (before the upgrade is even answered), so broadcasts made
  // while the first message is awaited are kept for the phone.
  auto subscription = state->subscribe_singers();
  // A socket that refuses the option still works.
  static_cast<void>(limit_send_buffer(stream.socket(), kSingerSendBuffer));
  auto connection =
      std::make_shared<WsConnection>(std::move(stream), kSingerMessageLimit, settings.idle_timeout);
  if (!co_await connection->accept(request)) {
    co_return;
  }
  // No time limit on the first frame while the phone answers the keep-alive pings.
  Frame first_frame = co_await connection->read();
  if (first_frame.kind != Frame::Kind::Text) {
    co_return; // binary, close, error or end: ends silently, nothing registered
  }
  auto first = read_singer_message(first_frame.text);
  if (!first) {
    support::log_warn(fmt::format("Failed to parse singer message: {}", first.error().message()));
    co_await connection->close_unreadable();
    co_return;
  }
  std::string name = connection_name(*first);
  {
    // Registered once the hosts' channel has room for the news.
    const Room room = co_await wait_for_room(state->host_channel());
    state->connect_singer(name);
  }

  const auto executor = co_await asio::this_coro::executor;
  asio::co_spawn(executor,
                 singer_receive_task(connection, state, std::move(name), std::move(*first)),
                 asio::detached);
  asio::co_spawn(executor, WsConnection::send_loop(connection, std::move(subscription)),
                 asio::detached);
}

} // namespace corvella::relay::detail
