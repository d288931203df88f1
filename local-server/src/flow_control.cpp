#include "flow_control.h"

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <memory>

namespace corvella::relay::detail {

asio::awaitable<void> wait_for_room(BroadcastChannel<SharedText>& channel,
                                    std::chrono::milliseconds patience) {
  if (channel.has_room()) {
    co_return;
  }
  const auto executor = co_await asio::this_coro::executor;
  auto timer = std::make_shared<asio::steady_timer>(executor);
  // Called on any thread; a weak reference, since the wait may be over by then.
  const auto waker = [weak = std::weak_ptr<asio::steady_timer>(timer), executor] {
    asio::post(executor, [weak] {
      if (auto t = weak.lock()) {
        t->cancel();
      }
    });
  };
  for (;;) {
    const std::uint64_t slowest = channel.slowest_position();
    timer->expires_after(patience);
    if (!channel.park_until_room(waker)) {
      co_return;
    }
    auto [ec] = co_await timer->async_wait(use_nothrow);
    if (!ec) {
      // Nobody made room in all that time: stop waiting for whoever was slowest at the start.
      channel.leave_behind(slowest);
    }
    if (channel.has_room()) {
      co_return;
    }
  }
}

} // namespace corvella::relay::detail
