// The applause taps of one phone that wait for room. A task of their own handles them one after
// another, in the order they came, each once the channels it publishes to have room for it
// (`handle_when_room`, whose handling counts it), while the phone's receive task goes on reading
// and forwarding the phone's other messages: a request or a browse sent after a tap never waits
// behind it. Only one tap waits so (`kMostWaitingTaps`); a phone that taps again meanwhile is
// read on once the first is counted, so a storm of applause stays in the phones' own TCP buffers
// and the relay does not spend its time reading taps it cannot count yet while the host's
// messages wait to be read (with more, the host's updates came later through a storm of 300
// tapping phones).
//
// Used on the connection's strand only. The counting task holds the object alive while it runs.
#pragma once

#include "corvella/relay/server_state.h"
#include "http_types.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <cstdint>
#include <memory>
#include <string>

namespace corvella::relay::detail {

inline constexpr std::uint64_t kMostWaitingTaps = 1;

class WaitingTaps : public std::enable_shared_from_this<WaitingTaps> {
public:
  // `name` is the connection's name, `strand` its strand; the counting task runs on it.
  WaitingTaps(std::shared_ptr<ServerState> state, std::string name, asio::any_io_executor strand);
  WaitingTaps(const WaitingTaps&) = delete;
  WaitingTaps& operator=(const WaitingTaps&) = delete;

  // One more tap, counted once there is room for it; starts the counting task when none runs.
  // Waits first while `kMostWaitingTaps` wait.
  asio::awaitable<void> add();
  // Waits until every tap added so far has been counted.
  asio::awaitable<void> all_counted();

private:
  static asio::awaitable<void> count(std::shared_ptr<WaitingTaps> self);
  // Waits until the counting task has counted a tap or ended.
  asio::awaitable<void> changed();

  const std::shared_ptr<ServerState> state_;
  const std::string name_;
  asio::steady_timer changed_; // cancelled each time a tap is counted, and when the task ends
  std::uint64_t waiting_ = 0;
  bool counting_ = false; // the counting task runs
};

} // namespace corvella::relay::detail
