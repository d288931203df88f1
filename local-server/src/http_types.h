// The HTTP-side types shared by the router and the connection tasks, without the WebSocket layer.
#pragma once

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

namespace corvella::relay::detail {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

// Completion token of every await: errors come back as values, never as exceptions.
inline constexpr auto use_nothrow = asio::as_tuple(asio::use_awaitable);

using HttpRequest = http::request<http::string_body>;

} // namespace corvella::relay::detail
