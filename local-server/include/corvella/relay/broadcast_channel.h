// A multi-subscriber broadcast channel that keeps the last `capacity` messages and paces its
// senders to its readers.
//
// `BroadcastChannel<T>` is the sending end; `subscribe()` gives a `BroadcastReceiver<T>` that sees
// every message sent after it was made, in sending order, each as its own copy. Sending never
// blocks; with no receiver the message is discarded. A receiver that falls more than `capacity`
// messages behind has lost the oldest ones: its next receive reports `Lagged` with the number
// missed and then goes on from the oldest kept message. When the sending end is destroyed,
// receivers report `Closed` once they have read what remains.
//
// Waking: `try_recv_or_park` leaves a one-shot waker when nothing is ready; the next send (or
// the end of the channel) calls it outside the channel's lock. Every waker here must be cheap and
// must not call back into the channel (it typically posts to its owner's executor).
//
// Flow control: a receiver that calls `pace_senders` is waited for. The backlog is how many
// messages the slowest waited-for receiver has yet to read. A sender that wants to publish first
// asks for room (`try_room`, `request_room`), one `RoomTicket` per message; the backlog
// plus the tickets out never passes the high-water mark, however many senders wait. Waiting
// senders are granted room first come first served once that sum has fallen to half the mark, so
// a sender is woken once per half a mark of messages, not once per message; a request made
// `Ahead` (a few senders that must not wait behind a crowd) goes before them all and is granted
// as soon as there is room, except that while some wait in turn, every few grants ahead are
// followed by one in turn, so a sender in turn waits a bounded number of messages however fast
// those ahead ask. A ticket is given back when it is destroyed, after its message is
// sent (or when nothing was sent).
//
// Merging: a message sent as `Delivery::Latest` is a state, such as a running count. A receiver
// that finds another `Latest` message right after it skips it, so a receiver that is behind reads
// only the newest of a run of them; every `Each` message, and the order, stays as sent.
//
// Stalled readers: on a `StalledReaders::LeftBehind` channel a sender that has had no room for
// the channel's `patience()` calls `judge_stalled`, and the stall rule decides which waited-for
// receivers are left behind until they catch up; the capacity stays the last resort for them. On
// a `StalledReaders::WaitedFor` channel every pacing receiver is waited for always, so its
// backlog never passes the mark and a pacing receiver never lags. The pacing policy and the stall
// rule with its numbers live in local-server/src/pacing.h; "now" is the channel's clock.
//
// Thread rules: the channel, distinct receivers and distinct tickets may be used from any threads;
// one receiver (ticket) is used by one thread at a time.
#pragma once

#include "corvella/relay/detail/channel_core.h"
#include "corvella/support/clock.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace corvella::relay {

struct RecvError {
  enum class Kind { Empty, Lagged, Closed };
  Kind kind = Kind::Empty;
  std::uint64_t missed = 0; // for Lagged
};

// What a channel does with a pacing receiver that stops reading while senders wait.
enum class StalledReaders { LeftBehind, WaitedFor };

// How a message reaches a receiver that is behind.
enum class Delivery {
  Each,   // it reads every such message
  Latest, // a state that the next `Latest` message replaces: it skips this one when that follows
};

// Where a request for room stands among the waiting ones.
enum class Precedence {
  InTurn, // first come first served, granted once the backlog has fallen to half the mark, or
          // after every few grants ahead
  Ahead,  // before the requests in turn (but for one after every few), granted as soon as there
          // is room
};

// Room for one message on a channel, or a sender's place in the queue for it until `granted()`.
// Destroyed (or given back), it gives the room back or leaves the queue. Move-only.
class RoomTicket {
public:
  RoomTicket() = default;
  RoomTicket(RoomTicket&& other) noexcept = default;
  RoomTicket& operator=(RoomTicket&& other) noexcept;
  RoomTicket(const RoomTicket&) = delete;
  RoomTicket& operator=(const RoomTicket&) = delete;
  ~RoomTicket() { give_back(); }

  [[nodiscard]] bool granted() const;
  // Gives the room back (or leaves the queue) now.
  void give_back();

private:
  friend class detail::ChannelCore;
  RoomTicket(std::shared_ptr<detail::ChannelCore> core, std::shared_ptr<detail::RoomWaiter> w)
      : core_(std::move(core)), waiter_(std::move(w)) {}

  std::shared_ptr<detail::ChannelCore> core_;  // null once given back (or moved from)
  std::shared_ptr<detail::RoomWaiter> waiter_; // whether granted, and counted among the tickets out
};

template <class T> class BroadcastReceiver {
public:
  BroadcastReceiver(BroadcastReceiver&& other) noexcept
      : core_(std::move(other.core_)), place_(other.place_) {}
  BroadcastReceiver& operator=(BroadcastReceiver&&) = delete;
  BroadcastReceiver(const BroadcastReceiver&) = delete;
  BroadcastReceiver& operator=(const BroadcastReceiver&) = delete;
  ~BroadcastReceiver() {
    if (core_) {
      core_->unsubscribe(place_);
    }
  }

  // From now on senders that wait for room wait for this receiver too (on a `LeftBehind`
  // channel, once it is near enough the newest message by the stall rule).
  void pace_senders() { core_->pace(place_); }

  // The next message, or Empty / Lagged / Closed.
  [[nodiscard]] std::expected<T, RecvError> try_recv() { return try_recv_or_park({}); }

  // As try_recv; when it reports Empty and `waker` is set, the waker is left to be called once
  // by the next send or by the end of the channel.
  [[nodiscard]] std::expected<T, RecvError> try_recv_or_park(std::function<void()> waker) {
    std::optional<T> message;
    const auto error = core_->take(place_, std::move(waker),
                                   [&](std::size_t index) { message.emplace(core_->kept[index]); });
    if (error) {
      return std::unexpected(*error);
    }
    return std::move(*message);
  }

private:
  template <class> friend class BroadcastChannel;
  BroadcastReceiver(std::shared_ptr<detail::TypedCore<T>> core, detail::ReaderPlace place)
      : core_(std::move(core)), place_(place) {}

  std::shared_ptr<detail::TypedCore<T>> core_;
  detail::ReaderPlace place_;
};

template <class T> class BroadcastChannel {
public:
  using Clock = support::MonotonicClock;
  // The wakers a send leaves to its caller: run them once the caller holds no lock of its own.
  using Wakeups = detail::Wakers;

  // REQUIRES: 0 < high_water <= capacity. `clock` is borrowed for the channel's whole life (and
  // that of its receivers and tickets).
  BroadcastChannel(std::size_t capacity, std::size_t high_water,
                   StalledReaders stalled = StalledReaders::LeftBehind,
                   const Clock& clock = support::SteadyClock::instance())
      : core_(std::make_shared<detail::TypedCore<T>>(capacity, high_water, stalled, clock)) {}
  // The high-water mark is the capacity.
  explicit BroadcastChannel(std::size_t capacity) : BroadcastChannel(capacity, capacity) {}
  BroadcastChannel(const BroadcastChannel&) = delete;
  BroadcastChannel& operator=(const BroadcastChannel&) = delete;
  ~BroadcastChannel() { core_->close(); }

  // Publishes `message` to every current receiver; returns how many there were (0: discarded).
  std::size_t send(T message, Delivery delivery = Delivery::Each) {
    std::size_t receivers = 0;
    Wakeups wakeups = send_deferring_wakeups(std::move(message), receivers, delivery);
    detail::run_all(wakeups);
    return receivers;
  }

  // As send, but hands the receivers' wakers back instead of running them, so that a caller can
  // publish in an order its own lock keeps and wake the receivers after releasing that lock.
  // `receivers` is set to the number of receivers.
  [[nodiscard]] Wakeups send_deferring_wakeups(T message, std::size_t& receivers,
                                               Delivery delivery = Delivery::Each) {
    auto& kept = core_->kept;
    return core_->publish(receivers, delivery, [&](bool drop_oldest) {
      if (drop_oldest) {
        kept.pop_front();
      }
      kept.push_back(std::move(message));
    });
  }

  // A receiver of every message sent from now on.
  [[nodiscard]] BroadcastReceiver<T> subscribe() {
    return BroadcastReceiver<T>(core_, core_->subscribe());
  }

  // Room for one message when there is room and nobody waits before; nothing otherwise.
  [[nodiscard]] std::optional<RoomTicket> try_room(Precedence precedence = Precedence::InTurn) {
    return detail::ChannelCore::try_room(core_, precedence);
  }

  // Room for one message: granted at once when there is room and nobody waits before, otherwise
  // queued; `waker` is called once when the queued ticket is granted (or the channel ends).
  [[nodiscard]] RoomTicket request_room(std::function<void()> waker,
                                        Precedence precedence = Precedence::InTurn) {
    return detail::ChannelCore::request_room(core_, precedence, std::move(waker));
  }

  // How long a sender waits for room before it judges the readers; nothing on a `WaitedFor`
  // channel, whose senders wait for their readers always.
  [[nodiscard]] std::optional<std::chrono::milliseconds> patience() const {
    return core_->patience();
  }
  [[nodiscard]] Clock::time_point now() const { return core_->now(); }

  // Called by a sender whose wait for room was due to end at `due` without room: leaves the
  // stalled readers behind by the stall rule and hands the room that frees to the waiting
  // senders; returns how many readers were left behind.
  std::size_t judge_stalled(Clock::time_point due) { return core_->judge_stalled(due); }

  // Whether the backlog plus the tickets out is below the high-water mark.
  [[nodiscard]] bool has_room() const { return core_->has_room(); }
  // How many messages the slowest waited-for receiver has yet to read.
  [[nodiscard]] std::uint64_t backlog() const { return core_->backlog(); }
  [[nodiscard]] std::size_t receiver_count() const { return core_->receiver_count(); }

private:
  std::shared_ptr<detail::TypedCore<T>> core_;
};

} // namespace corvella::relay
