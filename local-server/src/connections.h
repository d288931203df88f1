// The two WebSocket routes' connection tasks, started by the router once a request on "/singer"
// or "/host" is known to be a GET (and, for "/host", to carry the host token).
#pragma once

#include "corvella/relay/server.h"
#include "corvella/relay/server_state.h"
#include "http_types.h"

#include <memory>

namespace corvella::relay::detail {

// Subscribes to the singer channel, completes the upgrade and serves the phone: names the
// connection from its first frame, then runs its receive and send tasks.
asio::awaitable<void> handle_singer_socket(beast::tcp_stream stream, HttpRequest request,
                                           std::shared_ptr<ServerState> state,
                                           ConnectionSettings settings);

// Subscribes to the host channel, completes the upgrade and runs the host's receive and send
// tasks.
asio::awaitable<void> handle_host_socket(beast::tcp_stream stream, HttpRequest request,
                                         std::shared_ptr<ServerState> state,
                                         ConnectionSettings settings);

} // namespace corvella::relay::detail
