#include "corvella/relay/broadcast_channel.h"

#include <atomic>
#include <gtest/gtest.h>
#include <optional>
#include <thread>

namespace corvella::relay {
namespace {

using Channel = BroadcastChannel<int>;
using Kind = RecvError::Kind;

TEST(BroadcastChannel, DeliversKeptMessagesInOrderToEveryReceiver) {
  Channel tx(256);
  auto a = tx.subscribe();
  auto b = tx.subscribe();
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(tx.send(i), 2U);
  }
  for (auto* rx : {&a, &b}) {
    for (int i = 0; i < 256; ++i) {
      auto got = rx->try_recv();
      ASSERT_TRUE(got.has_value()) << i;
      EXPECT_EQ(*got, i);
    }
    auto empty = rx->try_recv();
    ASSERT_FALSE(empty.has_value());
    EXPECT_EQ(empty.error().kind, Kind::Empty);
  }
}

TEST(BroadcastChannel, TheMessageBeyondCapacityMakesTheNextReceiveLag) {
  Channel tx(256);
  auto rx = tx.subscribe();
  for (int i = 0; i < 257; ++i) {
    static_cast<void>(tx.send(i));
  }
  auto lagged = rx.try_recv();
  ASSERT_FALSE(lagged.has_value());
  EXPECT_EQ(lagged.error().kind, Kind::Lagged);
  EXPECT_EQ(lagged.error().missed, 1U);
  // Then it goes on from the oldest kept message.
  auto next = rx.try_recv();
  ASSERT_TRUE(next.has_value());
  EXPECT_EQ(*next, 1);
}

TEST(BroadcastChannel, LateSubscriberSeesOnlyLaterMessages) {
  Channel tx(4);
  auto early = tx.subscribe();
  static_cast<void>(tx.send(1));
  auto late = tx.subscribe();
  static_cast<void>(tx.send(2));
  EXPECT_EQ(late.try_recv().value(), 2);
  EXPECT_EQ(early.try_recv().value(), 1);
  EXPECT_EQ(early.try_recv().value(), 2);
}

TEST(BroadcastChannel, SendingWithoutReceiversDiscards) {
  Channel tx(4);
  EXPECT_EQ(tx.send(1), 0U);
  { auto gone = tx.subscribe(); }
  EXPECT_EQ(tx.receiver_count(), 0U);
  EXPECT_EQ(tx.send(2), 0U);
  auto rx = tx.subscribe();
  EXPECT_EQ(rx.try_recv().error().kind, Kind::Empty);
}

TEST(BroadcastChannel, ParkedWakerRunsOnceOnNextSend) {
  Channel tx(4);
  auto rx = tx.subscribe();
  int woken = 0;
  EXPECT_EQ(rx.try_recv_or_park([&] { ++woken; }).error().kind, Kind::Empty);
  static_cast<void>(tx.send(1));
  static_cast<void>(tx.send(2));
  EXPECT_EQ(woken, 1);
  EXPECT_EQ(rx.try_recv().value(), 1);
}

TEST(BroadcastChannel, ClosedAfterRemainingMessagesWhenSenderIsGone) {
  std::optional<Channel> tx(std::in_place, 4);
  auto rx = tx->subscribe();
  bool woken = false;
  static_cast<void>(tx->send(1));
  EXPECT_EQ(rx.try_recv().value(), 1);
  EXPECT_EQ(rx.try_recv_or_park([&] { woken = true; }).error().kind, Kind::Empty);
  static_cast<void>(tx->send(2));
  EXPECT_TRUE(woken);
  tx.reset();
  EXPECT_EQ(rx.try_recv().value(), 2);
  EXPECT_EQ(rx.try_recv().error().kind, Kind::Closed);
}

TEST(BroadcastChannel, ConcurrentSendersAndReceiverLoseNothingWithinCapacity) {
  Channel tx(256);
  auto rx = tx.subscribe();
  std::thread a([&] {
    for (int i = 0; i < 100; ++i)
      static_cast<void>(tx.send(i));
  });
  std::thread b([&] {
    for (int i = 0; i < 100; ++i)
      static_cast<void>(tx.send(1000 + i));
  });
  a.join();
  b.join();
  int last_a = -1;
  int last_b = 999;
  int count = 0;
  while (auto got = rx.try_recv()) {
    ++count;
    int& last = *got < 1000 ? last_a : last_b;
    EXPECT_GT(*got, last); // each sender's order is kept
    last = *got;
  }
  EXPECT_EQ(count, 200);
}

} // namespace
} // namespace corvella::relay
