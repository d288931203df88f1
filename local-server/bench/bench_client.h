// A WebSocket client for the load test: connects synchronously, then reads in the background on
// its own strand and hands every text frame to a callback; sends are queued, one write in flight.
#pragma once

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace corvella::relay::bench {

class BenchClient {
public:
  using OnText = std::function<void(std::string_view)>;

  // Connects to 127.0.0.1:`port` at `target`; nullptr on failure.
  static std::shared_ptr<BenchClient> connect(boost::asio::io_context& context, std::uint16_t port,
                                              const std::string& target, OnText on_text);
  ~BenchClient();

  void start_reading();
  void send(std::string text);
  void close();
  [[nodiscard]] bool ended() const { return ended_.load(); }

  struct Impl;

private:
  explicit BenchClient(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
  std::atomic<bool> ended_{false};
  friend struct Impl;
};

} // namespace corvella::relay::bench
