// Starting the relay server: binds a TCP listener, starts the serve task on the caller's
// runtime, and gives back the bound address.
//
// Routes (exact path; the query plays no part): GET "/singer" and GET "/host" upgrade to
// WebSocket, GET "/health" answers "OK", GET "/" answers the banner (only without a static
// folder). Another method on a routed path answers 405, an unrouted path 404 (or, with a static
// folder, a file of that folder). "/host" requires "token=" with the state's host token in its
// query (403 otherwise, before any upgrade). Every accepted socket has TCP_NODELAY set, and a
// phone's socket a bounded send buffer (`kSingerSendBuffer`). Every WebSocket connection is kept
// alive by pings and closed when nothing at all has arrived from its peer for the idle timeout (a
// phone that vanished is then unregistered). A connection whose messages are published stops
// reading its peer while a channel it publishes to is far behind (see server_state.h), so a storm
// of messages slows the senders instead of cutting the readers; the host's announcements go ahead
// of the phones' applause, and a phone that is behind gets only the newest applause count. A phone
// cut for lagging is sent a close frame only once every frame the relay had taken from it has been
// handled. The server has no stop: it ends when the runtime that carries it is destroyed. If
// serving ends with an error, "Local server error: {}" goes to standard error.
//
// Thread rules: run the returned task on the runtime (e.g. `Runtime::block_on`); everything the
// server starts runs on the runtime's threads, one strand per socket.
#pragma once

#include "corvella/relay/io_error.h"
#include "corvella/relay/server_state.h"
#include "corvella/support/message_format.h"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace corvella::relay {

using BoundAddress = boost::asio::ip::tcp::endpoint;

// Time limits of every WebSocket connection.
struct ConnectionSettings {
  // A connection from which nothing has arrived for this long is closed; a keep-alive ping goes
  // out at half of it, and the peer's answer (or anything else it sends) keeps it open.
  std::chrono::milliseconds idle_timeout = std::chrono::seconds(60);
};

// The relay on all IPv4 interfaces ("0.0.0.0") at `port` (0: the system chooses).
[[nodiscard]] boost::asio::awaitable<std::expected<BoundAddress, IoError>>
run_server(std::shared_ptr<ServerState> state, std::uint16_t port);

// The relay at "{host}:{port}" (an IPv4 address, or a bracketed IPv6 address; names are not
// resolved). With `static_folder`, unrouted paths are served from files inside that folder.
[[nodiscard]] boost::asio::awaitable<std::expected<BoundAddress, IoError>>
run_server_with_host(std::shared_ptr<ServerState> state, std::string host, std::uint16_t port,
                     std::optional<std::filesystem::path> static_folder = std::nullopt,
                     ConnectionSettings settings = {});

// The kernel send buffer asked for on every phone's socket (the system may double it): a phone
// that stops reading holds no more than this of the relay's memory, and stops taking messages
// from the channel (so is noticed and left behind) after a few dozen of them.
inline constexpr int kSingerSendBuffer = 64 * 1024;

} // namespace corvella::relay
