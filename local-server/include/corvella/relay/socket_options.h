// Socket options every WebSocket socket of the relay needs, on both ends: the relay sets them on
// each accepted socket, and a host's relay client sets them on its own socket once connected
// (for a Beast stream: `set_no_delay(beast::get_lowest_layer(ws).socket())`). Any thread that
// may touch the socket.
#pragma once

#include "corvella/relay/io_error.h"

#include <boost/asio/basic_stream_socket.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/socket_base.hpp>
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

// The relay sets it on each phone's socket (`kSingerSendBuffer`): asks for a kernel send buffer of
// `bytes` (the system may double it); turns off its growing.
template <class Executor>
[[nodiscard]] std::expected<void, IoError>
limit_send_buffer(boost::asio::basic_stream_socket<boost::asio::ip::tcp, Executor>& socket,
                  int bytes) {
  boost::system::error_code ec;
  socket.set_option(boost::asio::socket_base::send_buffer_size(bytes), ec);
  if (ec) {
    return std::unexpected(IoError{IoError::Kind::Os, ec.message()});
  }
  return {};
}

} // namespace corvella::relay
