// A multi-subscriber broadcast channel that keeps the last `capacity` messages.
//
// `BroadcastChannel<T>` is the sending end; `subscribe()` gives a `BroadcastReceiver<T>` that sees
// every message sent after it was made, in sending order, each as its own copy. Sending never
// blocks; with no receiver the message is discarded. A receiver that falls more than `capacity`
// messages behind has lost the oldest ones: its next receive reports `Lagged` with the number
// missed and then goes on from the oldest kept message. When the sending end is destroyed,
// receivers report `Closed` once they have read what remains.
//
// Waking: `try_recv_or_park` leaves a one-shot waker when nothing is ready; the next send (or
// the end of the channel) calls it outside the channel's lock. The waker must be cheap and must
// not call back into the channel (it typically posts to the receiver's executor).
//
// Flow control: a receiver that calls `pace_senders` is waited for. The channel's backlog is how
// many messages the slowest such receiver has yet to read; `has_room` says it is below the
// high-water mark, and `park_until_room` leaves a one-shot waker that runs once the backlog has
// fallen to half the mark. Sending itself never waits: senders that care ask first. A sender that
// has waited long enough calls `leave_behind` with the position it saw as the slowest: receivers
// still there are no longer waited for until they read past it, so one receiver that stops
// reading holds nobody up for ever, and the capacity limit above stays the last resort for it.
//
// Thread rules: the channel and distinct receivers may be used from any threads; one receiver is
// used by one thread at a time.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace corvella::relay {

struct RecvError {
  enum class Kind { Empty, Lagged, Closed };
  Kind kind = Kind::Empty;
  std::uint64_t missed = 0; // for Lagged
};

namespace detail {

template <class T> struct BroadcastCore {
  using Wakers = std::vector<std::function<void()>>;

  BroadcastCore(std::size_t cap, std::size_t mark) : capacity(cap), high_water(mark) {}

  const std::size_t capacity;
  const std::size_t high_water;
  std::mutex mutex;
  std::deque<T> kept;                 // guarded by mutex; the last `capacity` messages
  std::uint64_t first_seq = 0;        // guarded by mutex; sequence number of kept.front()
  std::size_t receivers = 0;          // guarded by mutex
  std::uint64_t next_receiver_id = 0; // guarded by mutex
  std::unordered_map<std::uint64_t, std::function<void()>> parked; // guarded by mutex
  bool closed = false;                                             // guarded by mutex
  // guarded by mutex; position (next sequence number) of each pacing receiver -> how many
  std::map<std::uint64_t, std::size_t> paced;
  std::uint64_t floor = 0; // guarded by mutex; pacing receivers below it are not waited for
  Wakers room_waiters;     // guarded by mutex

  std::uint64_t end_seq() const { return first_seq + kept.size(); }

  // Position of the slowest pacing receiver that is waited for (end_seq() when there is none).
  std::uint64_t slowest() const {
    const auto it = paced.lower_bound(std::max(floor, first_seq));
    return it == paced.end() ? end_seq() : it->first;
  }
  std::uint64_t backlog() const { return end_seq() - slowest(); }

  void move_paced(std::uint64_t from, std::uint64_t to) {
    if (from == to) {
      return;
    }
    remove_paced(from);
    ++paced[to];
  }
  void remove_paced(std::uint64_t at) {
    const auto it = paced.find(at);
    assert(it != paced.end());
    if (--it->second == 0) {
      paced.erase(it);
    }
  }

  // Takes every parked waker; the caller runs them after releasing the lock.
  Wakers take_wakers() {
    Wakers out;
    out.reserve(parked.size());
    for (auto& [id, waker] : parked) {
      out.push_back(std::move(waker));
    }
    parked.clear();
    return out;
  }

  // Takes the senders' wakers once the backlog is down to half the mark (or the channel closed);
  // the caller runs them after releasing the lock.
  Wakers take_room_waiters() {
    if (room_waiters.empty() || (!closed && backlog() > high_water / 2)) {
      return {};
    }
    return std::exchange(room_waiters, {});
  }
};

inline void run_all(std::vector<std::function<void()>>& wakers) {
  for (auto& w : wakers) {
    w();
  }
}

} // namespace detail

template <class T> class BroadcastReceiver {
public:
  BroadcastReceiver(BroadcastReceiver&& other) noexcept
      : core_(std::move(other.core_)), id_(other.id_), next_(other.next_), paced_(other.paced_) {}
  BroadcastReceiver& operator=(BroadcastReceiver&&) = delete;
  BroadcastReceiver(const BroadcastReceiver&) = delete;
  BroadcastReceiver& operator=(const BroadcastReceiver&) = delete;

  ~BroadcastReceiver() {
    if (!core_) {
      return;
    }
    typename detail::BroadcastCore<T>::Wakers room;
    {
      std::lock_guard lock(core_->mutex);
      --core_->receivers;
      core_->parked.erase(id_);
      if (paced_) {
        core_->remove_paced(next_);
        room = core_->take_room_waiters();
      }
    }
    detail::run_all(room);
  }

  // From now on senders that wait for room wait for this receiver too.
  void pace_senders() {
    std::lock_guard lock(core_->mutex);
    if (!paced_) {
      paced_ = true;
      ++core_->paced[next_];
    }
  }

  // The next message, or Empty / Lagged / Closed.
  [[nodiscard]] std::expected<T, RecvError> try_recv() { return try_recv_or_park({}); }

  // As try_recv; when it reports Empty and `waker` is set, the waker is left to be called once
  // by the next send or by the end of the channel.
  [[nodiscard]] std::expected<T, RecvError> try_recv_or_park(std::function<void()> waker) {
    typename detail::BroadcastCore<T>::Wakers room;
    auto result = [&]() -> std::expected<T, RecvError> {
      std::lock_guard lock(core_->mutex);
      auto next = take_next(std::move(waker));
      room = core_->take_room_waiters();
      return next;
    }();
    detail::run_all(room);
    return result;
  }

private:
  template <class> friend class BroadcastChannel;

  BroadcastReceiver(std::shared_ptr<detail::BroadcastCore<T>> core, std::uint64_t id,
                    std::uint64_t next)
      : core_(std::move(core)), id_(id), next_(next) {}

  // REQUIRES: core_->mutex held.
  std::expected<T, RecvError> take_next(std::function<void()> waker) {
    auto& core = *core_;
    if (next_ < core.first_seq) {
      const std::uint64_t missed = core.first_seq - next_;
      advance_to(core.first_seq);
      return std::unexpected(RecvError{RecvError::Kind::Lagged, missed});
    }
    if (next_ < core.end_seq()) {
      const std::size_t index = static_cast<std::size_t>(next_ - core.first_seq);
      advance_to(next_ + 1);
      return core.kept[index];
    }
    if (core.closed) {
      return std::unexpected(RecvError{RecvError::Kind::Closed});
    }
    if (waker) {
      core.parked[id_] = std::move(waker);
    }
    return std::unexpected(RecvError{RecvError::Kind::Empty});
  }

  // REQUIRES: core_->mutex held.
  void advance_to(std::uint64_t next) {
    if (paced_) {
      core_->move_paced(next_, next);
    }
    next_ = next;
  }

  std::shared_ptr<detail::BroadcastCore<T>> core_;
  std::uint64_t id_;
  std::uint64_t next_; // sequence number of the next message to read
  bool paced_ = false; // counted in core_->paced at next_
};

template <class T> class BroadcastChannel {
public:
  // REQUIRES: 0 < high_water <= capacity.
  BroadcastChannel(std::size_t capacity, std::size_t high_water)
      : core_(std::make_shared<detail::BroadcastCore<T>>(capacity, high_water)) {
    assert(high_water > 0 && high_water <= capacity);
  }
  // The high-water mark is the capacity.
  explicit BroadcastChannel(std::size_t capacity) : BroadcastChannel(capacity, capacity) {}
  BroadcastChannel(const BroadcastChannel&) = delete;
  BroadcastChannel& operator=(const BroadcastChannel&) = delete;

  ~BroadcastChannel() {
    typename detail::BroadcastCore<T>::Wakers wakers;
    typename detail::BroadcastCore<T>::Wakers room;
    {
      std::lock_guard lock(core_->mutex);
      core_->closed = true;
      wakers = core_->take_wakers();
      room = core_->take_room_waiters();
    }
    detail::run_all(wakers);
    detail::run_all(room);
  }

  // The wakers a send leaves to its caller: run() them once the caller holds no lock of its own.
  using Wakeups = typename detail::BroadcastCore<T>::Wakers;

  // Publishes `message` to every current receiver; returns how many there were (0: discarded).
  std::size_t send(T message) {
    std::size_t receivers = 0;
    Wakeups wakeups = send_deferring_wakeups(std::move(message), receivers);
    detail::run_all(wakeups);
    return receivers;
  }

  // As send, but hands the receivers' wakers back instead of running them, so that a caller can
  // publish in an order its own lock keeps and wake the receivers after releasing that lock.
  // `receivers` is set to the number of receivers.
  [[nodiscard]] Wakeups send_deferring_wakeups(T message, std::size_t& receivers) {
    Wakeups wakeups;
    std::lock_guard lock(core_->mutex);
    receivers = core_->receivers;
    if (receivers == 0) {
      return wakeups;
    }
    core_->kept.push_back(std::move(message));
    if (core_->kept.size() > core_->capacity) {
      core_->kept.pop_front();
      ++core_->first_seq;
      wakeups = core_->take_room_waiters(); // a pacing receiver may have dropped out
    }
    auto parked = core_->take_wakers();
    wakeups.insert(wakeups.end(), std::make_move_iterator(parked.begin()),
                   std::make_move_iterator(parked.end()));
    return wakeups;
  }

  // A receiver of every message sent from now on.
  [[nodiscard]] BroadcastReceiver<T> subscribe() {
    std::lock_guard lock(core_->mutex);
    ++core_->receivers;
    return BroadcastReceiver<T>(core_, core_->next_receiver_id++, core_->end_seq());
  }

  // Whether the slowest pacing receiver that is waited for is fewer than `high_water` behind.
  [[nodiscard]] bool has_room() const {
    std::lock_guard lock(core_->mutex);
    return core_->backlog() < core_->high_water;
  }

  // How many messages the slowest pacing receiver that is waited for has yet to read.
  [[nodiscard]] std::uint64_t backlog() const {
    std::lock_guard lock(core_->mutex);
    return core_->backlog();
  }

  // The position of that receiver, for a later `leave_behind`.
  [[nodiscard]] std::uint64_t slowest_position() const {
    std::lock_guard lock(core_->mutex);
    return core_->slowest();
  }

  // Without room, leaves `waker` to be called once when the backlog has fallen to half the mark
  // (or the channel has ended) and returns true; with room, returns false and drops the waker.
  [[nodiscard]] bool park_until_room(std::function<void()> waker) {
    std::lock_guard lock(core_->mutex);
    if (core_->backlog() < core_->high_water) {
      return false;
    }
    core_->room_waiters.push_back(std::move(waker));
    return true;
  }

  // Stops waiting for the pacing receivers at or before `position` until they read past it.
  void leave_behind(std::uint64_t position) {
    typename detail::BroadcastCore<T>::Wakers room;
    {
      std::lock_guard lock(core_->mutex);
      core_->floor = std::max(core_->floor, position + 1);
      room = core_->take_room_waiters();
    }
    detail::run_all(room);
  }

  [[nodiscard]] std::size_t receiver_count() const {
    std::lock_guard lock(core_->mutex);
    return core_->receivers;
  }

private:
  std::shared_ptr<detail::BroadcastCore<T>> core_;
};

} // namespace corvella::relay
