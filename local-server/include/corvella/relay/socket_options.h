// Socket options every WebSocket socket of the relay needs, on both ends: the relay sets them on
// each accepted socket, and a host's relay client sets them on its own socket once connected
// (for a Beast stream: `set_no_delay(beast::get_lowest_layer(ws).socket())`). Any thread that
// may touch the socket.
#pragma once

#include "corvella/relay/server.h"

#include <boost/asio/basic_stream_socket.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <expected>

namespace corvella::relay {

// Turns on TCP_NODELAY, so each small message leaves at once instead of waiting for the peer's
// delayed acknowledgement of the one before.
template <class Executor>
[[nodiscard]] std::expected<void, IoError>
set_no_delay(boost::asio::basic_stream_socket<boost::asio::ip::tcp, Executor>& socket) {
  boost::system::error_code ec;
  socket.set_option(boost::asio::ip::tcp::no_delay(true), ec);
  if (ec) {
    return std::unexpected(IoError{IoError::Kind::Os, ec.message()});
  }
  return {};
}

} // namespace corvella::relay
