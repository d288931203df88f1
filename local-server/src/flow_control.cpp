#include "flow_control.h"

#include "corvella/relay/message_handling.h"

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <memory>
#include <utility>

namespace corvella::relay::detail {

asio::awaitable<Room> wait_for_room(BroadcastChannel<SharedText>& channel, Precedence precedence) {
  if (auto at_once = channel.try_room(precedence)) {
    co_return std::move(*at_once);
  }
  const auto executor = co_await asio::this_coro::executor;
  auto timer = std::make_shared<asio::steady_timer>(executor);
  // Called on any thread when the ticket is granted. The cancel runs on this strand, so it
  // cannot fall between the look at `granted` below and the start of the wait. A weak
  // reference: the wait may be over by then.
  auto room = channel.request_room(
      [weak = std::weak_ptr(timer), executor] {
        asio::post(executor, [weak] {
          if (auto t = weak.lock()) {
            t->cancel();
          }
        });
      },
      precedence);
  const auto patience = channel.patience();
  while (!room.granted()) {
    if (!patience) {
      timer->expires_at(asio::steady_timer::time_point::max());
      static_cast<void>(co_await timer->async_wait(use_nothrow));
      continue;
    }
    const auto due = channel.now() + *patience;
    timer->expires_after(*patience);
    auto [ec] = co_await timer->async_wait(use_nothrow);
    if (!ec && !room.granted()) {
      static_cast<void>(channel.judge_stalled(due)); // no room all that time
    }
  }
  co_return room;
}

asio::awaitable<void> handle_when_room(ServerState& state, const std::string& name,
                                       SingerMessage message) {
  const Audience audience = audience_of(message);
  Room singers;
  Room hosts;
  if (audience.singers) {
    singers = co_await wait_for_room(state.singer_channel());
  }
  if (audience.hosts) {
    hosts = co_await wait_for_room(state.host_channel());
  }
  handle_singer_message(state, name, std::move(message));
}

} // namespace corvella::relay::detail
