/*
 * Lets one phone's applause taps wait on a counting task of their own. `add` bounds how many wait
 * and starts the task, the task handles them one at a time, and cancelling `changed_` wakes
 * whoever waits in `add` or `all_counted`.
 */
#include "waiting_taps.h"

#include "flow_control.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <utility>

namespace corvella::relay::detail {

WaitingTaps::WaitingTaps(std::shared_ptr<ServerState> state, std::string name,
                         asio::any_io_executor strand)
    : state_(std::move(state)), name_(std::move(name)), changed_(std::move(strand)) {}

asio::awaitable<void> WaitingTaps::add() {
  while (waiting_ >= kMostWaitingTaps) {
    co_await changed();
  }
  ++waiting_;
  // Set before the spawn, so a tap added while the task runs joins its loop instead of starting a
  // second task.
  if (!counting_) {
    counting_ = true;
    asio::co_spawn(changed_.get_executor(), count(shared_from_this()), asio::detached);
  }
}

asio::awaitable<void> WaitingTaps::all_counted() {
  while (counting_) {
    co_await changed();
  }
}

asio::awaitable<void> WaitingTaps::changed() {
  // On the strand, as the counting task: its cancel cannot fall before this wait has begun.
  changed_.expires_at(asio::steady_timer::time_point::max());
  static_cast<void>(co_await changed_.async_wait(use_nothrow));
}

asio::awaitable<void> WaitingTaps::count(std::shared_ptr<WaitingTaps> self) {
  while (self->waiting_ > 0) {
    co_await handle_when_room(*self->state_, self->name_, singer_message::SendApplause{});
    --self->waiting_;
    self->changed_.cancel();
  }
  // `counting_` drops only once `waiting_` is zero, so `all_counted` returns only after the last
  // tap has been handled.
  self->counting_ = false;
  self->changed_.cancel();
}

} // namespace corvella::relay::detail
