/*
 * A blocking Beast HTTP server. listen binds an acceptor to the loopback address at a port the
 * system picks. run accepts forever and hands each socket to a detached thread, which reads and
 * answers requests through the shared routes.
 */
#include "loopback_server.h"

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>
#include <thread>

namespace corvella::host::testing {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;

// Reads and answers requests on `socket` until the peer closes it or asks to.
void serve(tcp::socket socket, const AdapterRoutes& routes) {
  // One buffer per connection, kept across requests, because a read can take in bytes that belong
  // to the next request.
  beast::flat_buffer buffer;
  for (;;) {
    HttpRequest request;
    beast::error_code ec;
    http::read(socket, buffer, request, ec);
    if (ec) {
      return;
    }
    // Taken before the write, because the request's own connection header decides whether the loop
    // reads again.
    const bool keep_alive = request.keep_alive();
    beast::write(socket, routes.handle(request), ec);
    if (ec || !keep_alive) {
      // Only the sending side is shut, so the peer sees the response end; the socket itself closes
      // when it leaves scope.
      socket.shutdown(tcp::socket::shutdown_send, ec);
      return;
    }
  }
}

} // namespace

std::expected<std::uint16_t, std::string> LoopbackServer::listen() {
  beast::error_code ec;
  // Port 0 asks the system for a free port, which local_endpoint reports after the bind.
  const tcp::endpoint endpoint(asio::ip::address_v4::loopback(), 0);
  // Each step runs only if the one before it succeeded, so ec holds the first error.
  if (acceptor_.open(endpoint.protocol(), ec); !ec) {
    if (acceptor_.bind(endpoint, ec); !ec) {
      acceptor_.listen(asio::socket_base::max_listen_connections, ec);
    }
  }
  if (ec) {
    return std::unexpected(ec.message());
  }
  return acceptor_.local_endpoint().port();
}

void LoopbackServer::run() {
  for (;;) {
    tcp::socket socket(io_);
    beast::error_code ec;
    acceptor_.accept(socket, ec);
    // A failed accept is dropped and the loop tries again.
    if (!ec) {
      std::thread(serve, std::move(socket), std::cref(routes_)).detach();
    }
  }
}

} // namespace corvella::host::testing
