#include "corvella/relay/broadcast_channel.h"

#include "corvella/support/clock.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <latch>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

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

// What one receiver made of the messages of two senders: sender A sends 0, 1, ...; sender B
// sends 100000, 100001, ...
struct Tally {
  int received = 0;
  std::uint64_t missed = 0;
  bool in_order = true; // each sender's messages came in its sending order

  void take(int value) {
    ++received;
    int& last = value < 100000 ? last_a : last_b;
    in_order = in_order && value > last;
    last = value;
  }
  [[nodiscard]] std::uint64_t accounted() const {
    return static_cast<std::uint64_t>(received) + missed;
  }

private:
  int last_a = -1;
  int last_b = 99999;
};

// Reads `rx` until `total` messages are received or reported missed, or the wait runs out.
Tally receive_all(BroadcastReceiver<int>& rx, std::uint64_t total) {
  Tally tally;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (tally.accounted() < total && std::chrono::steady_clock::now() < deadline) {
    auto got = rx.try_recv();
    if (got) {
      tally.take(*got);
    } else if (got.error().kind == Kind::Lagged) {
      tally.missed += got.error().missed;
    } else if (got.error().kind == Kind::Closed) {
      break;
    }
  }
  return tally;
}

// Two senders and a receiver start together; the receiver reads while they send.
Tally send_and_receive_together(Channel& tx, BroadcastReceiver<int>& rx, int per_sender) {
  std::latch start(3);
  const auto sender = [&](int base) {
    return std::thread([&, base] {
      start.arrive_and_wait();
      for (int i = 0; i < per_sender; ++i) {
        static_cast<void>(tx.send(base + i));
      }
    });
  };
  std::thread a = sender(0);
  std::thread b = sender(100000);
  Tally tally;
  std::thread receiver([&] {
    start.arrive_and_wait();
    tally = receive_all(rx, 2 * static_cast<std::uint64_t>(per_sender));
  });
  a.join();
  b.join();
  receiver.join();
  return tally;
}

TEST(BroadcastChannel, ConcurrentSendersAndReceiverLoseNothingWithinCapacity) {
  Channel tx(256);
  auto rx = tx.subscribe();
  const Tally tally = send_and_receive_together(tx, rx, 100);
  EXPECT_EQ(tally.received, 200);
  EXPECT_EQ(tally.missed, 0U);
  EXPECT_TRUE(tally.in_order);
}

TEST(BroadcastChannel, ConcurrentSendersPastCapacityReportEveryMissedMessage) {
  Channel tx(16);
  auto reading = tx.subscribe();
  auto idle = tx.subscribe(); // reads only once the senders are done: lags for certain
  const Tally tally = send_and_receive_together(tx, reading, 1000);
  EXPECT_EQ(tally.accounted(), 2000U);
  EXPECT_TRUE(tally.in_order);
  const Tally late = receive_all(idle, 2000);
  EXPECT_EQ(late.received, 16);
  EXPECT_EQ(late.missed, 2000U - 16U);
  EXPECT_TRUE(late.in_order);
}

// A request for room, and how often its waker ran.
struct Asking {
  explicit Asking(Channel& tx, Precedence precedence = Precedence::InTurn)
      : ticket(tx.request_room([this] { ++woken; }, precedence)) {}
  int woken = 0;
  RoomTicket ticket;
};

TEST(BroadcastChannel, RoomIsHandedOutUpToTheMarkOldestRequestFirstFromHalfTheMark) {
  Channel tx(256, 4);
  auto paced = tx.subscribe();
  paced.pace_senders();
  auto unpaced = tx.subscribe(); // never reads, never waited for
  for (int i = 0; i < 2; ++i) {
    Asking now(tx);
    ASSERT_TRUE(now.ticket.granted());
    static_cast<void>(tx.send(i));
  }
  EXPECT_EQ(tx.backlog(), 2U);
  Asking first(tx);
  Asking second(tx);
  EXPECT_TRUE(first.ticket.granted());
  EXPECT_TRUE(second.ticket.granted()); // backlog 2 + two tickets out: the mark
  EXPECT_FALSE(tx.has_room());
  Asking third(tx);
  Asking fourth(tx);
  Asking fifth(tx);
  EXPECT_FALSE(third.ticket.granted());

  first.ticket.give_back(); // without a message
  static_cast<void>(tx.send(2));
  second.ticket.give_back();
  EXPECT_FALSE(third.ticket.granted()) << "three behind: more than half the mark";
  EXPECT_EQ(paced.try_recv().value(), 0);
  // Two behind: half the mark. As many as fit, oldest first.
  EXPECT_TRUE(third.ticket.granted());
  EXPECT_TRUE(fourth.ticket.granted());
  EXPECT_FALSE(fifth.ticket.granted());
  EXPECT_EQ(third.woken, 1);
  EXPECT_EQ(fourth.woken, 1);
  EXPECT_EQ(fifth.woken, 0);
}

// A channel whose mark is four, with one paced reader four messages behind the newest: no room.
struct FullChannel {
  FullChannel() {
    paced.pace_senders();
    for (int i = 0; i < 4; ++i) {
      static_cast<void>(tx.send(i));
    }
  }
  Channel tx{256, 4};
  BroadcastReceiver<int> paced = tx.subscribe();
};

TEST(BroadcastChannel, ARequestAheadGoesBeforeThoseInTurnAndNeedsOnlyRoom) {
  FullChannel full;
  auto& [tx, paced] = full;
  Asking in_turn(tx);
  Asking ahead(tx, Precedence::Ahead);
  EXPECT_FALSE(ahead.ticket.granted());
  EXPECT_EQ(paced.try_recv().value(), 0); // three behind: room, but more than half the mark
  EXPECT_TRUE(ahead.ticket.granted());
  EXPECT_EQ(ahead.woken, 1);
  EXPECT_FALSE(in_turn.ticket.granted());
  ahead.ticket.give_back();
  EXPECT_FALSE(tx.try_room().has_value()) << "one waits in turn before it";
  EXPECT_TRUE(tx.try_room(Precedence::Ahead).has_value());
  EXPECT_EQ(paced.try_recv().value(), 1); // two behind: half the mark
  EXPECT_TRUE(in_turn.ticket.granted());
}

TEST(BroadcastChannel, AReceiverBehindReadsOnlyTheNewestOfARunOfLatestMessages) {
  Channel tx(256);
  auto keeping_up = tx.subscribe();
  auto behind = tx.subscribe();
  behind.pace_senders();
  static_cast<void>(tx.send(1, Delivery::Latest));
  EXPECT_EQ(keeping_up.try_recv().value(), 1);
  for (const auto& [value, delivery] :
       std::vector<std::pair<int, Delivery>>{{2, Delivery::Latest},
                                             {3, Delivery::Latest},
                                             {10, Delivery::Each},
                                             {11, Delivery::Each},
                                             {4, Delivery::Latest},
                                             {5, Delivery::Latest}}) {
    static_cast<void>(tx.send(value, delivery));
  }
  for (auto* rx : {&keeping_up, &behind}) {
    std::vector<int> got;
    for (auto m = rx->try_recv(); m; m = rx->try_recv()) {
      got.push_back(*m);
    }
    const std::vector<int> kept = {3, 10, 11, 5};
    EXPECT_EQ(got, kept);
  }
  EXPECT_EQ(tx.backlog(), 0U) << "the skipped messages count as read";
  static_cast<void>(tx.send(6, Delivery::Latest)); // one that is read is never taken back
  EXPECT_EQ(behind.try_recv().value(), 6);
}

// A sender ahead that asks again as soon as it has sent keeps the backlog above half the mark, yet
// a sender in turn is granted room after a few of its grants, whether the sender ahead waits in
// the queue when the room frees or asks once it has freed.
TEST(BroadcastChannel, ASenderInTurnIsGrantedWithinAFewGrantsAheadHoweverFastTheyCome) {
  struct Case {
    const char* name;
    bool queued; // the sender ahead asks before the reader frees the room
  };
  for (const Case& c : {Case{"queued ahead", true}, Case{"asking at once", false}}) {
    SCOPED_TRACE(c.name);
    FullChannel full;
    auto& [tx, paced] = full;
    Asking in_turn(tx);
    int ahead_grants = 0;
    for (int i = 0; i < 20 && !in_turn.ticket.granted(); ++i) {
      std::optional<Asking> ahead;
      if (c.queued) {
        ahead.emplace(tx, Precedence::Ahead);
      }
      ASSERT_TRUE(paced.try_recv().has_value()) << i;
      if (!c.queued) {
        ahead.emplace(tx, Precedence::Ahead);
      }
      if (ahead->ticket.granted()) {
        ++ahead_grants;
        static_cast<void>(tx.send(100 + i));
      }
    }
    EXPECT_TRUE(in_turn.ticket.granted());
    EXPECT_GE(ahead_grants, 1) << "the sender ahead goes first";
    EXPECT_LE(ahead_grants, 3);
  }
}

TEST(BroadcastChannel, ATicketThatLeavesTheQueueGivesItsPlaceToTheNext) {
  Channel tx(256, 1);
  auto paced = tx.subscribe();
  paced.pace_senders();
  Asking holder(tx);
  ASSERT_TRUE(holder.ticket.granted());
  std::optional<Asking> gone(std::in_place, tx);
  Asking next(tx);
  gone.reset(); // left the queue before its turn
  holder.ticket.give_back();
  EXPECT_TRUE(next.ticket.granted());
  EXPECT_EQ(next.woken, 1);
}

TEST(BroadcastChannel, StalledReadersAreLeftBehindTogetherUntilTheyCatchUp) {
  using std::chrono::milliseconds;
  support::ManualMonotonicClock clock;
  Channel tx(256, 4, StalledReaders::LeftBehind, clock);
  auto reader = tx.subscribe();
  auto stalled_a = tx.subscribe();
  auto stalled_b = tx.subscribe();
  for (auto* rx : {&reader, &stalled_a, &stalled_b}) {
    rx->pace_senders();
  }
  for (int i = 0; i < 4; ++i) {
    static_cast<void>(tx.send(i));
    EXPECT_EQ(reader.try_recv().value(), i);
  }
  EXPECT_EQ(stalled_a.try_recv().value(), 0); // b is a message further behind
  Asking waiting(tx);
  ASSERT_FALSE(waiting.ticket.granted());
  ASSERT_EQ(tx.patience(), milliseconds(100));
  clock.advance(milliseconds(40));
  EXPECT_EQ(tx.judge_stalled(clock.now()), 0U) << "both read within the quiet window";
  clock.advance(milliseconds(60));
  EXPECT_EQ(tx.judge_stalled(clock.now() - milliseconds(51)), 0U)
      << "the wake came late: both read within the quiet window before it was due";
  EXPECT_FALSE(waiting.ticket.granted());
  EXPECT_EQ(tx.judge_stalled(clock.now()), 2U);
  EXPECT_TRUE(waiting.ticket.granted());
  EXPECT_EQ(tx.backlog(), 0U);
  // Waited for again once within half the mark of the newest message.
  EXPECT_EQ(stalled_a.try_recv().value(), 1);
  EXPECT_EQ(tx.backlog(), 0U);
  EXPECT_EQ(stalled_a.try_recv().value(), 2);
  EXPECT_EQ(tx.backlog(), 1U);
}

// A judgement whose wake comes late still judges: the quiet window is measured back from when it
// was due, so a reader that reads nothing is left behind however late the wake, and one that read
// within the window or once the runtime ran again is waited for. Each case: two readers four
// messages behind the newest, one of which reads nothing, and a sender that has had no room
// since 0 and is due to judge at the patience.
TEST(BroadcastChannel, AJudgementThatWakesLateStillLeavesTheSilentReadersBehind) {
  using std::chrono::milliseconds;
  struct Case {
    const char* name;
    milliseconds late;                 // how long after it was due the judgement runs
    std::optional<milliseconds> reads; // when the other reader reads one message
    std::size_t left;                  // readers left behind
  };
  const std::vector<Case> cases = {
      {"on time, the other read within the quiet window", milliseconds(0), milliseconds(60), 1},
      {"on time, the other read before it", milliseconds(0), milliseconds(30), 2},
      {"late, neither reads", milliseconds(60), std::nullopt, 2},
      {"late, the other read within the window before it was due", milliseconds(60),
       milliseconds(70), 1},
      {"late, the other read once the runtime ran again", milliseconds(60), milliseconds(140), 1},
      {"seconds late, neither reads", milliseconds(5000), std::nullopt, 2},
      {"seconds late, the other read only long before it was due", milliseconds(5000),
       milliseconds(30), 2},
      {"seconds late, the other read meanwhile", milliseconds(5000), milliseconds(4000), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    support::ManualMonotonicClock clock;
    Channel tx(256, 4, StalledReaders::LeftBehind, clock);
    auto silent = tx.subscribe();
    auto other = tx.subscribe();
    silent.pace_senders();
    other.pace_senders();
    for (int i = 0; i < 4; ++i) {
      static_cast<void>(tx.send(i));
    }
    Asking waiting(tx);
    ASSERT_FALSE(waiting.ticket.granted());
    const auto due = clock.now() + *tx.patience();
    if (c.reads) {
      clock.advance(*c.reads);
      EXPECT_EQ(other.try_recv().value(), 0); // three behind: still holds the sender up
    }
    clock.advance(due + c.late - clock.now());
    EXPECT_EQ(tx.judge_stalled(due), c.left);
    EXPECT_EQ(waiting.ticket.granted(), c.left == 2);
  }
}

TEST(BroadcastChannel, OnAChannelThatWaitsForItsReadersNobodyIsLeftBehind) {
  support::ManualMonotonicClock clock;
  Channel tx(256, 2, StalledReaders::WaitedFor, clock);
  auto reader = tx.subscribe();
  reader.pace_senders();
  static_cast<void>(tx.send(0));
  static_cast<void>(tx.send(1));
  Asking waiting(tx);
  EXPECT_FALSE(tx.patience());
  clock.advance(std::chrono::hours(1));
  EXPECT_EQ(tx.judge_stalled(clock.now()), 0U);
  EXPECT_FALSE(waiting.ticket.granted());
  EXPECT_EQ(reader.try_recv().value(), 0);
  EXPECT_TRUE(waiting.ticket.granted());
}

TEST(BroadcastChannel, SendersAreGrantedRoomWhenTheSlowestReceiverDropsOut) {
  struct Case {
    const char* name;
    std::function<void(std::optional<Channel>&, std::optional<BroadcastReceiver<int>>&)> event;
  };
  const std::vector<Case> cases = {
      {"it is destroyed", [](auto&, auto& slow) { slow.reset(); }},
      {"it lags past the capacity", [](auto& tx, auto&) { static_cast<void>(tx->send(99)); }},
      {"the channel ends", [](auto& tx, auto&) { tx.reset(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<Channel> tx(std::in_place, 4, 4);
    std::optional<BroadcastReceiver<int>> slow(tx->subscribe());
    slow->pace_senders();
    for (int i = 0; i < 4; ++i) {
      static_cast<void>(tx->send(i));
    }
    std::optional<Asking> waiting(std::in_place, *tx);
    ASSERT_FALSE(waiting->ticket.granted());
    c.event(tx, slow);
    EXPECT_EQ(waiting->woken, 1);
    EXPECT_TRUE(waiting->ticket.granted());
    waiting.reset();
  }
}

// However many senders wait at once, the backlog never passes the mark: with the capacity equal
// to the mark, a reader that keeps reading never lags.
TEST(BroadcastChannel, ManySendersAskingForRoomNeverOutrunAPacingReader) {
  constexpr int kSenders = 8;
  constexpr int kEach = 300;
  Channel tx(8, 8);
  auto reader = tx.subscribe();
  reader.pace_senders();
  std::latch start(kSenders + 1);
  std::vector<std::thread> senders;
  for (int s = 0; s < kSenders; ++s) {
    senders.emplace_back([&, s] {
      start.arrive_and_wait();
      for (int i = 0; i < kEach; ++i) {
        // The waker may run after this sender has seen the grant and moved on, so what it
        // touches is shared with it rather than left on this iteration's stack.
        struct Signal {
          std::mutex mutex;
          std::condition_variable granted;
        };
        auto signal = std::make_shared<Signal>();
        const auto ticket = tx.request_room([signal] {
          std::lock_guard lock(signal->mutex);
          signal->granted.notify_all();
        });
        {
          std::unique_lock lock(signal->mutex);
          ASSERT_TRUE(signal->granted.wait_for(lock, std::chrono::seconds(10),
                                               [&] { return ticket.granted(); }));
        }
        static_cast<void>(tx.send(s * 100000 + i));
      }
    });
  }
  start.arrive_and_wait();
  int received = 0;
  std::uint64_t lagged = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (received < kSenders * kEach && std::chrono::steady_clock::now() < deadline) {
    auto got = reader.try_recv();
    if (got) {
      ++received;
    } else if (got.error().kind == Kind::Lagged) {
      lagged += got.error().missed;
    } else {
      std::this_thread::yield();
    }
  }
  for (auto& t : senders) {
    t.join();
  }
  EXPECT_EQ(received, kSenders * kEach);
  EXPECT_EQ(lagged, 0U);
}

} // namespace
} // namespace corvella::relay
