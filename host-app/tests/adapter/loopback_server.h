// A small blocking HTTP/1.1 server on 127.0.0.1 at a port the system picks: each connection on
// a thread of its own (a long poll holds one while calls go on over the others), requests read
// and answered in turn until the browser closes it. For the browser tests only.
#pragma once

#include "adapter_routes.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <cstdint>
#include <expected>
#include <string>

namespace corvella::host::testing {

class LoopbackServer {
public:
  explicit LoopbackServer(const AdapterRoutes& routes) : routes_(routes), acceptor_(io_) {}

  // Binds and listens; answers the port, or the system's error text.
  [[nodiscard]] std::expected<std::uint16_t, std::string> listen();

  // Accepts connections until the process ends. REQUIRES: `listen` succeeded.
  [[noreturn]] void run();

private:
  const AdapterRoutes& routes_;
  boost::asio::io_context io_;
  boost::asio::ip::tcp::acceptor acceptor_;
};

} // namespace corvella::host::testing
