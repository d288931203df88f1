// Host connections: every host-channel message goes to the host; every host message becomes one
// singer broadcast.
#include "connections.h"
#include "corvella/relay/message_handling.h"
#include "corvella/relay/protocol/message_limits.h"
#include "corvella/relay/server.h"
#include "flow_control.h"
#include "ws_connection.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

namespace corvella::relay::detail {
namespace {

// Broadcasts each readable host message to the singers, in the order sent, until the host
// leaves. Each waits for room in the singer channel first, ahead of the phones' applause, so the
// next frame is not read meanwhile. Unreadable frames are dropped silently; nobody is told when the
// host leaves.
asio::awaitable<void> host_receive_task(std::shared_ptr<WsConnection> connection,
                                        std::shared_ptr<ServerState> state) {
  co_await connection->receive_texts([&](std::string text) -> asio::awaitable<void> {
    if (auto message = read_host_message(text)) {
      const Room room = co_await wait_for_room(state->singer_channel(), Precedence::Ahead);
      state->broadcast_to_singers(singer_message_for(std::move(*message)));
    }
  });
}

} // namespace

asio::awaitable<void> handle_host_socket(beast::tcp_stream stream, HttpRequest request,
                                         std::shared_ptr<ServerState> state,
                                         ConnectionSettings settings) {
  auto subscription = state->subscribe_hosts();
  auto connection =
      std::make_shared<WsConnection>(std::move(stream), kHostMessageLimit, settings.idle_timeout);
  if (!co_await connection->accept(request)) {
    co_return;
  }
  const auto executor = co_await asio::this_coro::executor;
  asio::co_spawn(executor, WsConnection::send_loop(connection, std::move(subscription)),
                 asio::detached);
  asio::co_spawn(executor, host_receive_task(connection, std::move(state)), asio::detached);
}

} // namespace corvella::relay::detail
