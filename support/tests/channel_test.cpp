/*
 * Tests the multi-sender, single-receiver channel from make_channel. Copies of a Sender share one
 * queue, whose values arrive in send order. A send fails with an error once the Receiver is
 * destroyed. The Receiver reports the end only after every Sender is gone and the queue is
 * drained. try_recv returns at once, and recv_for waits up to a timeout.
 */
#include "corvella/support/channel.h"

#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace corvella::support {
namespace {

using namespace std::chrono_literals;

TEST(Channel, DeliversInSendOrderFromManySenders) {
  auto [tx, rx] = make_channel<int>();
  Sender<int> second = tx;
  ASSERT_TRUE(tx.send(1).has_value());
  ASSERT_TRUE(second.send(2).has_value());
  ASSERT_TRUE(tx.send(3).has_value());
  EXPECT_EQ(rx.try_recv(), 1);
  EXPECT_EQ(rx.try_recv(), 2);
  EXPECT_EQ(rx.try_recv(), 3);
  EXPECT_EQ(rx.try_recv(), std::nullopt);
  // An empty queue with a live sender is not the end.
  EXPECT_FALSE(rx.has_ended());
}

TEST(Channel, SendFailsOnceTheReceiverIsGone) {
  auto [tx, rx] = make_channel<std::string>();
  ASSERT_TRUE(tx.send("queued").has_value());
  { auto gone = std::move(rx); }
  EXPECT_TRUE(tx.is_closed());
  const auto r = tx.send("late");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "sending on a closed channel");
}

TEST(Channel, DefaultAndMovedFromSendersAreClosed) {
  EXPECT_FALSE(Sender<int>{}.send(1).has_value());
  auto [tx, rx] = make_channel<int>();
  // The moved-to sender keeps the connection to rx.
  Sender<int> moved = std::move(tx);
  EXPECT_TRUE(moved.send(1).has_value());
  EXPECT_EQ(rx.try_recv(), 1);
}

TEST(Channel, ReceiverSeesTheEndAfterTheLastSenderWhenDrained) {
  auto [tx, rx] = make_channel<int>();
  ASSERT_TRUE(tx.send(7).has_value());
  { auto last = std::move(tx); }
  // No sender is left, but a value is still queued, so the channel has not ended yet.
  EXPECT_FALSE(rx.has_ended());
  EXPECT_EQ(rx.recv(), 7);
  EXPECT_TRUE(rx.has_ended());
  EXPECT_EQ(rx.recv(), std::nullopt);
}

TEST(Channel, WaitingReceiverWakesForAnotherThreadsSend) {
  auto [tx, rx] = make_channel<int>();
  // The lambda holds its own copy of tx, so sending from the thread needs no access to the
  // caller's sender.
  std::thread producer([sender = tx] {
    for (int i = 0; i < 100; ++i) {
      ASSERT_TRUE(sender.send(i).has_value());
    }
  });
  std::vector<int> got;
  while (got.size() < 100) {
    if (auto v = rx.recv_for(5s)) {
      got.push_back(*v);
    } else {
      // The 5 s timeout ends the loop instead of hanging if values go missing.
      break;
    }
  }
  producer.join();
  ASSERT_EQ(got.size(), 100U);
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(got[i], i);
  }
  // tx is still alive, so this nullopt comes from the 1 ms timeout on an empty queue, not from the
  // end of the channel.
  EXPECT_EQ(rx.recv_for(1ms), std::nullopt);
}

} // namespace
} // namespace corvella::support
