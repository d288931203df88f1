// How a broadcast channel paces its senders to its readers: the positions of the receivers that
// are waited for, the room handed out as tickets under the high-water mark, the senders waiting
// for room, and the stall rule that stops waiting for a reader that has stopped reading.
//
// Not thread-safe on its own: the channel's core (broadcast_channel.cpp) owns one and holds its
// lock around every call. Wakers are handed back, to be run once that lock is released.
#pragma once

#include "corvella/relay/broadcast_channel.h"
#include "corvella/support/clock.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>

namespace corvella::relay::detail {

// The stall rule of a channel that leaves stalled readers behind, whole. A waited-for reader at
// least `behind` messages behind the newest holds the senders up. A sender that has had no room
// for `patience` judges the readers: every one that holds it up and has read nothing for `quiet`
// is no longer waited for, all of them together, until it is less than `behind` behind again (a
// reader that starts that far behind is waited for once it is). The quiet window ends when the
// judgement was due, not when its wake came: a wake that comes late (the runtime too busy to run
// it, and perhaps the readers too) counts what a reader read meanwhile as well, and a reader that
// read nothing all that time is left behind however late, so the senders' delays grow with the
// runtime's, one judgement at a time. The last resort is the channel's capacity: a reader
// left that far behind has lost messages, its receive reports `Lagged`, and its connection is cut
// once every frame the relay took from its peer has been handled (ws_connection.h).
struct StallRule {
  std::size_t behind = 0; // half the high-water mark, rounded up
  std::chrono::milliseconds patience{100};
  std::chrono::milliseconds quiet = patience / 2; // the quiet window

  static StallRule for_mark(std::size_t high_water) { return StallRule{(high_water + 1) / 2}; }
};

// Where a channel's kept messages stand: the sequence numbers of the oldest kept one and of the
// next one to be sent, and whether the channel has ended.
struct Kept {
  std::uint64_t first = 0;
  std::uint64_t end = 0;
  bool closed = false;
};

// While senders wait in turn, one of them is granted room after this many grants ahead, so a
// sender in turn waits a bounded number of messages however fast the senders ahead come.
inline constexpr std::size_t kAheadPerInTurn = 3;

// One sender waiting for room.
struct RoomWaiter {
  bool granted = false;
  bool counted = false; // the grant is counted among the tickets out
  std::function<void()> waker;
};

class Pacing {
public:
  using TimePoint = support::MonotonicClock::time_point;

  // `kept` and `clock` are borrowed for the pacing's whole life (both are its channel's).
  Pacing(std::size_t high_water, StalledReaders stalled, const Kept& kept,
         const support::MonotonicClock& clock);
  Pacing(const Pacing&) = delete;
  Pacing& operator=(const Pacing&) = delete;

  // A receiver that paces the senders from position `next` on; one that stops; one that has
  // read up to `to`.
  void add(std::uint64_t id, std::uint64_t next);
  void remove(std::uint64_t id);
  void read(std::uint64_t id, std::uint64_t to);

  // Whether a new request for room is granted at once: nobody waits before it, and there is room
  // (or the channel has ended).
  [[nodiscard]] bool admits_at_once(Precedence precedence) const;
  // Hands out one ticket's room to a request of `precedence`: counted among the tickets out unless
  // the channel has ended; returns whether it was counted.
  bool admit_one(Precedence precedence);
  void give_back(bool counted);
  void enqueue(std::shared_ptr<RoomWaiter> waiter, Precedence precedence);
  void withdraw(const std::shared_ptr<RoomWaiter>& waiter);
  [[nodiscard]] bool anyone_waits() const { return !ahead_.empty() || !in_turn_.empty(); }
  // Hands room to the waiting senders, oldest first, while there is room (to all of them once the
  // channel has ended): those ahead at once, but one in turn after every `kAheadPerInTurn` of
  // them; the others in turn once the backlog plus the tickets out has fallen to half the mark.
  [[nodiscard]] Wakers grant();

  // Applies the stall rule for a sender whose wait was due to end at `due`; returns how many
  // readers it left behind.
  std::size_t judge_stalled(TimePoint due);
  [[nodiscard]] std::optional<std::chrono::milliseconds> patience() const;
  [[nodiscard]] TimePoint now() const { return clock_.now(); }

  [[nodiscard]] std::uint64_t backlog() const { return kept_.end - slowest(); }
  [[nodiscard]] bool has_room() const { return backlog() + admitted_ < high_water_; }

private:
  // One pacing receiver.
  struct Pacer {
    std::uint64_t next = 0; // sequence number of the next message it reads
    TimePoint last_read;
    bool left_behind = false;
  };

  // Position of the slowest waited-for receiver that has not lagged (the end when none).
  [[nodiscard]] std::uint64_t slowest() const;
  [[nodiscard]] bool behind(std::uint64_t next) const { return kept_.end - next >= rule_.behind; }
  void wait_at(std::uint64_t next) { ++waited_for_[next]; }
  // Whether the oldest sender in turn goes before those ahead.
  [[nodiscard]] bool in_turn_owed() const {
    return !in_turn_.empty() && ahead_since_in_turn_ >= kAheadPerInTurn;
  }
  void admit_front(std::deque<std::shared_ptr<RoomWaiter>>& queue, Precedence precedence,
                   Wakers& out);
  void stop_waiting_at(std::uint64_t next);

  const std::size_t high_water_;
  const StalledReaders stalled_;
  const StallRule rule_;
  const Kept& kept_;
  const support::MonotonicClock& clock_;
  std::unordered_map<std::uint64_t, Pacer> pacers_; // by receiver id
  // next position -> how many waited-for pacers are there
  std::map<std::uint64_t, std::size_t> waited_for_;
  std::size_t admitted_ = 0;            // tickets out
  std::size_t ahead_since_in_turn_ = 0; // grants ahead while some waited in turn, since one was
  std::deque<std::shared_ptr<RoomWaiter>> ahead_;   // oldest first
  std::deque<std::shared_ptr<RoomWaiter>> in_turn_; // oldest first
};

} // namespace corvella::relay::detail
