// The floor of the load test: a plain Beast WebSocket broadcast server of the relay's shape. It
// accepts every upgrade, fans each text frame it receives out to every connected socket, and
// tells every remaining socket {"type":"left"} when one leaves; nothing else (no parsing, no
// naming, no limits). One strand and one write in flight per socket.
#pragma once

#include <boost/asio/io_context.hpp>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace corvella::relay::bench {

class FloorServer {
public:
  // Listens on 127.0.0.1, port chosen by the system; serves on `context`.
  explicit FloorServer(boost::asio::io_context& context);
  ~FloorServer();
  [[nodiscard]] std::uint16_t port() const;
  [[nodiscard]] std::size_t connections() const;

  struct Impl;

private:
  std::shared_ptr<Impl> impl_;
};

} // namespace corvella::relay::bench
