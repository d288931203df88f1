// The two servers of the load test and how its clients reach them: one server of either kind, the
// relay or the plain broadcast floor (floor_server.h), on 127.0.0.1 at a port the system chose,
// and a client connection that ends the program when it cannot be made.
#pragma once

#include "bench_client.h"
#include "bench_util.h"
#include "corvella/relay/runtime.h"
#include "corvella/relay/server.h"
#include "floor_server.h"

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fmt/format.h>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace corvella::relay::bench {

// One server of either kind, served by `threads` threads; ends the program when the relay cannot
// start. The two differ only in where clients connect and how they are told apart.
struct Server {
  Server(bool relay, std::size_t threads) : relay(relay) {
    if (relay) {
      state = ServerState::create();
      runtime.emplace(threads);
      auto bound = runtime->block_on(run_server_with_host(state, "127.0.0.1", 0));
      if (!bound) {
        fmt::print(stderr, "relay did not start: {}\n", bound.error().message());
        std::exit(1);
      }
      port = bound->port();
    } else {
      pool.emplace(threads);
      floor.emplace(pool->context);
      port = floor->port();
    }
  }
  std::string host_target() const { return relay ? "/host?token=" + state->host_token() : "/"; }
  std::string phone_target() const { return relay ? "/singer" : "/"; }

  // Waits (at most 30 s) until `phones` phones have joined: on the relay until the host has heard
  // of each (`host_heard` counts its "singer_connected"), on the floor until it holds them and the
  // host. Says so on standard error when they have not.
  void wait_for_phones(const std::atomic<long>& host_heard, long phones) const {
    const auto all = [&] {
      return relay ? host_heard >= phones
                   : floor->connections() == static_cast<std::size_t>(phones) + 1;
    };
    if (!wait_until(all, std::chrono::seconds(30))) {
      fmt::print(stderr, "not every phone joined in time\n");
    }
  }

  bool relay; // false: the floor
  std::shared_ptr<ServerState> state;
  std::optional<Runtime> runtime;
  std::optional<Pool> pool;
  std::optional<FloorServer> floor;
  std::uint16_t port = 0;
};

// Connects a client to 127.0.0.1:`port` at `target`; ends the program, saying that `who` could
// not connect, when it cannot.
inline std::shared_ptr<BenchClient> connect_or_exit(boost::asio::io_context& clients,
                                                    std::uint16_t port, const std::string& target,
                                                    BenchClient::OnText on_text,
                                                    std::string_view who) {
  auto client = BenchClient::connect(clients, port, target, std::move(on_text));
  if (!client) {
    fmt::print(stderr, "{} could not connect\n", who);
    std::exit(1);
  }
  return client;
}

} // namespace corvella::relay::bench
