// Singer connections: named by their first message, forwarding to the hosts, receiving every
// singer broadcast.
#include "connections.h"
#include "corvella/relay/message_handling.h"
#include "corvella/relay/server.h"
#include "corvella/support/log.h"
#include "ws_connection.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <fmt/format.h>

namespace corvella::relay::detail {
namespace {

// Handles the first message, then every readable text frame, until the phone leaves; then
// unregisters the name. The disconnect is an explicit step after the loop, never a destructor,
// so a runtime that is shut down with the task suspended publishes nothing.
asio::awaitable<void> singer_receive_task(std::shared_ptr<WsConnection> connection,
                                          std::shared_ptr<ServerState> state, std::string name,
                                          SingerMessage first) {
  handle_singer_message(*state, name, std::move(first));
  for (;;) {
    Frame frame = co_await connection->read();
    if (frame.kind == Frame::Kind::Ended) {
      break;
    }
    if (frame.kind != Frame::Kind::Text) {
      continue;
    }
    auto message = read_singer_message(frame.text);
    if (message) { // a later unreadable frame is dropped silently
      handle_singer_message(*state, name, std::move(*message));
    }
  }
  state->disconnect_singer(name);
  connection->receive_ended();
}

} // namespace

asio::awaitable<void> handle_singer_socket(beast::tcp_stream stream, HttpRequest request,
                                           std::shared_ptr<ServerState> state) {
  // Subscribed before anything is read (before the upgrade is even answered), so broadcasts made
  // while the first message is awaited are kept for the phone.
  auto subscription = state->subscribe_singers();
  auto connection = std::make_shared<WsConnection>(std::move(stream), kSingerMessageLimit);
  if (!co_await connection->accept(request)) {
    co_return;
  }
  // No time limit on the first frame.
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
  state->connect_singer(name);

  const auto executor = co_await asio::this_coro::executor;
  asio::co_spawn(executor,
                 singer_receive_task(connection, state, std::move(name), std::move(*first)),
                 asio::detached);
  asio::co_spawn(
      executor,
      WsConnection::send_loop(connection, texts_of(std::move(subscription),
                                                   [](const ServerToSingerMessage& m) {
                                                     return write_server_to_singer_message(m);
                                                   })),
      asio::detached);
}

} // namespace corvella::relay::detail
