#include "flow_control.h"

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <memory>

namespace corvella::relay::detail {

asio::awaitable<Room> wait_for_room(BroadcastChannel<SharedText>& channel,
                                    std::chrono::milliseconds patience) {
  if (auto room = channel.try_room()) {
    co_return std::move(*room);
  }
  const auto executor = co_await asio::this_coro::executor;
  auto timer = std::make_shared<asio::steady_timer>(executor);
  // Called on any thread when the request is granted. The cancel runs on this strand, so it
  // cannot fall between the look at `granted` below and the start of the wait. A weak
  // reference: the wait may be over by then.
  auto request = channel.request_room([weak = std::weak_ptr(timer), executor] {
    asio::post(executor, [weak] {
      if (auto t = weak.lock()) {
        t->cancel();
      }
    });
  });
  using Clock = BroadcastChannel<SharedText>::Clock;
  const bool leaves_behind = channel.leaves_stalled_readers_behind();
  while (!request.granted()) {
    const auto due = leaves_behind ? Clock::now() + patience : Clock::time_point::max();
    timer->expires_at(due);
    auto [ec] = co_await timer->async_wait(use_nothrow);
    if (ec || request.granted()) {
      continue;
    }
    // No room all that time: go on without whoever has stopped reading. Unless this wake came
    // late: then the runtime itself was too busy to let the readers read, and they get another
    // round before they are judged.
    const auto now = Clock::now();
    if (now - due <= patience / 2) {
      static_cast<void>(channel.leave_behind_stalled(now - patience / 2));
    }
  }
  co_return request.take();
}

} // namespace corvella::relay::detail
