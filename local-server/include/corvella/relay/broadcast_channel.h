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
// the end of the channel) calls it outside the channel's lock. Every waker here must be cheap and
// must not call back into the channel (it typically posts to its owner's executor).
//
// Flow control: a receiver that calls `pace_senders` is waited for. The backlog is how many
// messages the slowest waited-for receiver has yet to read. A sender that wants to publish first
// asks for room (`request_room`): room is handed out first come first served, one `RoomTicket`
// per message, while the backlog plus the tickets still out stays below the high-water mark, so
// however many senders wait at once the backlog never passes the mark. Waiting senders are
// granted room once that sum has fallen to half the mark (then as many as fit), so a sender is
// woken once per half a mark of messages, not once per message. A ticket is given back when it
// is destroyed, after its message is sent (or when nothing was sent).
//
// Stalled readers: on a channel made with `StalledReaders::LeftBehind`, a sender that has waited
// long enough calls `leave_behind_stalled`: every waited-for receiver that is at least half the
// mark behind and has read nothing since the given moment is no longer waited for, all of them
// together, until it has caught up to within half the mark again; the capacity limit stays the
// last resort for it. On a `StalledReaders::WaitedFor` channel every pacing receiver is waited for
// always, so its backlog never passes the mark and a pacing receiver never lags.
//
// Thread rules: the channel, distinct receivers and distinct tickets and requests may be used from
// any threads; one receiver (ticket, request) is used by one thread at a time.
#pragma once

#include <cassert>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace corvella::relay {

struct RecvError {
  enum class Kind { Empty, Lagged, Closed };
  Kind kind = Kind::Empty;
  std::uint64_t missed = 0; // for Lagged
};

// What a channel does with a pacing receiver that stops reading while senders wait.
enum class StalledReaders { LeftBehind, WaitedFor };

namespace detail {

template <class T> struct BroadcastCore {
  using Clock = std::chrono::steady_clock;
  using Wakers = std::vector<std::function<void()>>;

  // One pacing receiver.
  struct Pacer {
    std::uint64_t next = 0; // sequence number of the next message it reads
    Clock::time_point last_read;
    bool left_behind = false;
  };
  // One sender waiting for room.
  struct RoomWaiter {
    bool granted = false;
    bool counted = false; // the grant is counted in `admitted`
    std::function<void()> waker;
  };

  BroadcastCore(std::size_t cap, std::size_t mark, StalledReaders mode)
      : capacity(cap), high_water(mark), stalled(mode) {}

  const std::size_t capacity;
  const std::size_t high_water;
  const StalledReaders stalled;
  std::mutex mutex;
  std::deque<T> kept;                 // guarded by mutex; the last `capacity` messages
  std::uint64_t first_seq = 0;        // guarded by mutex; sequence number of kept.front()
  std::size_t receivers = 0;          // guarded by mutex
  std::uint64_t next_receiver_id = 0; // guarded by mutex
  std::unordered_map<std::uint64_t, std::function<void()>> parked; // guarded by mutex
  bool closed = false;                                             // guarded by mutex
  std::unordered_map<std::uint64_t, Pacer> pacers;                 // guarded by mutex; by id
  // guarded by mutex; next position -> how many waited-for pacers are there
  std::map<std::uint64_t, std::size_t> waited_for;
  std::size_t admitted = 0;                           // guarded by mutex; tickets out
  std::deque<std::shared_ptr<RoomWaiter>> room_queue; // guarded by mutex; oldest first

  std::uint64_t end_seq() const { return first_seq + kept.size(); }

  // Position of the slowest waited-for receiver that has not lagged (end_seq() when none).
  std::uint64_t slowest() const {
    const auto it = waited_for.lower_bound(first_seq);
    return it == waited_for.end() ? end_seq() : it->first;
  }
  std::uint64_t backlog() const { return end_seq() - slowest(); }
  bool has_room() const { return backlog() + admitted < high_water; }
  // Whether a new request for room is granted at once: nobody waits before it, and there is room
  // (or the channel has ended).
  bool admits_at_once() const { return room_queue.empty() && (closed || has_room()); }
  // Hands out one ticket's room: counted in `admitted` unless the channel has ended; returns
  // whether it was counted.
  bool admit_one() {
    const bool counted = !closed;
    admitted += counted ? 1 : 0;
    return counted;
  }
  bool behind_half_the_mark(std::uint64_t next) const {
    return end_seq() - next >= (high_water + 1) / 2;
  }

  void wait_at(std::uint64_t next) { ++waited_for[next]; }
  void stop_waiting_at(std::uint64_t next) {
    const auto it = waited_for.find(next);
    assert(it != waited_for.end());
    if (--it->second == 0) {
      waited_for.erase(it);
    }
  }

  void add_pacer(std::uint64_t id, std::uint64_t next) {
    Pacer pacer{next, Clock::now(), false};
    // One that starts far behind is waited for once it has caught up.
    pacer.left_behind = stalled == StalledReaders::LeftBehind && behind_half_the_mark(next);
    if (!pacer.left_behind) {
      wait_at(next);
    }
    pacers.emplace(id, pacer);
  }
  void remove_pacer(std::uint64_t id) {
    const auto it = pacers.find(id);
    assert(it != pacers.end());
    if (!it->second.left_behind) {
      stop_waiting_at(it->second.next);
    }
    pacers.erase(it);
  }
  void pacer_read(std::uint64_t id, std::uint64_t to) {
    Pacer& pacer = pacers.at(id);
    if (!pacer.left_behind) {
      stop_waiting_at(pacer.next);
    }
    pacer.next = to;
    pacer.last_read = Clock::now();
    if (pacer.left_behind && !behind_half_the_mark(to)) {
      pacer.left_behind = false;
    }
    if (!pacer.left_behind) {
      wait_at(to);
    }
  }

  // Stops waiting for every waited-for pacer at least half the mark behind that has read nothing
  // since `quiet_since`; returns how many.
  std::size_t leave_behind_stalled(Clock::time_point quiet_since) {
    if (stalled != StalledReaders::LeftBehind) {
      return 0;
    }
    std::size_t left = 0;
    for (auto& [id, pacer] : pacers) {
      if (!pacer.left_behind && pacer.next >= first_seq && behind_half_the_mark(pacer.next) &&
          pacer.last_read < quiet_since) {
        pacer.left_behind = true;
        stop_waiting_at(pacer.next);
        ++left;
      }
    }
    return left;
  }

  // Hands room to the waiting senders, oldest first: once the backlog plus the tickets out has
  // fallen to half the mark, while there is room (to all of them once the channel has ended).
  // The caller runs the wakers after releasing the lock.
  Wakers grant() {
    Wakers out;
    if (room_queue.empty() || (!closed && backlog() + admitted > high_water / 2)) {
      return out;
    }
    while (!room_queue.empty() && (closed || has_room())) {
      auto waiter = std::move(room_queue.front());
      room_queue.pop_front();
      waiter->granted = true;
      waiter->counted = admit_one();
      out.push_back(std::move(waiter->waker));
    }
    return out;
  }
  void give_back(bool counted) {
    if (counted) {
      assert(admitted > 0);
      --admitted;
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
};

inline void run_all(std::vector<std::function<void()>>& wakers) {
  for (auto& w : wakers) {
    if (w) {
      w();
    }
  }
}

} // namespace detail

// Room for one message on a channel; given back when destroyed. Move-only.
template <class T> class RoomTicket {
public:
  RoomTicket() = default;
  RoomTicket(RoomTicket&& other) noexcept
      : core_(std::move(other.core_)), counted_(std::exchange(other.counted_, false)) {}
  RoomTicket& operator=(RoomTicket&& other) noexcept {
    if (this != &other) {
      give_back();
      core_ = std::move(other.core_);
      counted_ = std::exchange(other.counted_, false);
    }
    return *this;
  }
  RoomTicket(const RoomTicket&) = delete;
  RoomTicket& operator=(const RoomTicket&) = delete;
  ~RoomTicket() { give_back(); }

  // Gives the room back now.
  void give_back() {
    if (!core_) {
      return;
    }
    typename detail::BroadcastCore<T>::Wakers wakers;
    {
      std::lock_guard lock(core_->mutex);
      core_->give_back(counted_);
      wakers = core_->grant();
    }
    core_.reset();
    counted_ = false;
    detail::run_all(wakers);
  }

private:
  template <class> friend class RoomRequest;
  template <class> friend class BroadcastChannel;
  RoomTicket(std::shared_ptr<detail::BroadcastCore<T>> core, bool counted)
      : core_(std::move(core)), counted_(counted) {}

  std::shared_ptr<detail::BroadcastCore<T>> core_;
  bool counted_ = false;
};

// A sender's place in the queue for room. When it is granted, `take` gives the ticket; destroyed
// before that, it leaves the queue (or gives the room back). Move-only.
template <class T> class RoomRequest {
public:
  RoomRequest(RoomRequest&&) noexcept = default;
  RoomRequest& operator=(RoomRequest&&) = delete;
  RoomRequest(const RoomRequest&) = delete;
  RoomRequest& operator=(const RoomRequest&) = delete;
  ~RoomRequest() {
    if (!waiter_) {
      return;
    }
    typename detail::BroadcastCore<T>::Wakers wakers;
    {
      std::lock_guard lock(core_->mutex);
      if (waiter_->granted) {
        core_->give_back(waiter_->counted);
        wakers = core_->grant();
      } else {
        std::erase(core_->room_queue, waiter_);
      }
    }
    detail::run_all(wakers);
  }

  [[nodiscard]] bool granted() const {
    if (!waiter_) {
      return true;
    }
    std::lock_guard lock(core_->mutex);
    return waiter_->granted;
  }

  // REQUIRES: granted(); called once.
  [[nodiscard]] RoomTicket<T> take() {
    assert(waiter_ && "take() is called once");
    assert(granted());
    bool counted = false;
    {
      std::lock_guard lock(core_->mutex);
      counted = waiter_->counted;
    }
    waiter_.reset();
    return RoomTicket<T>(std::move(core_), counted);
  }

private:
  template <class> friend class BroadcastChannel;
  using Waiter = typename detail::BroadcastCore<T>::RoomWaiter;
  RoomRequest(std::shared_ptr<detail::BroadcastCore<T>> core, std::shared_ptr<Waiter> waiter)
      : core_(std::move(core)), waiter_(std::move(waiter)) {}

  std::shared_ptr<detail::BroadcastCore<T>> core_;
  std::shared_ptr<Waiter> waiter_; // null once taken (or moved from)
};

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
        core_->remove_pacer(id_);
        room = core_->grant();
      }
    }
    detail::run_all(room);
  }

  // From now on senders that wait for room wait for this receiver too (on a `LeftBehind`
  // channel, once it is within half the mark of the newest message).
  void pace_senders() {
    std::lock_guard lock(core_->mutex);
    if (!paced_) {
      paced_ = true;
      core_->add_pacer(id_, next_);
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
      if (paced_ && !core_->room_queue.empty()) {
        room = core_->grant();
      }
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
      core_->pacer_read(id_, next);
    }
    next_ = next;
  }

  std::shared_ptr<detail::BroadcastCore<T>> core_;
  std::uint64_t id_;
  std::uint64_t next_; // sequence number of the next message to read
  bool paced_ = false; // registered in core_->pacers
};

template <class T> class BroadcastChannel {
public:
  using Clock = std::chrono::steady_clock;

  // REQUIRES: 0 < high_water <= capacity.
  BroadcastChannel(std::size_t capacity, std::size_t high_water,
                   StalledReaders stalled = StalledReaders::LeftBehind)
      : core_(std::make_shared<detail::BroadcastCore<T>>(capacity, high_water, stalled)) {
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
      room = core_->grant();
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
      wakeups = core_->grant(); // a pacing receiver may have dropped out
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

  // Room for one message when there is room and nobody waits before; nothing otherwise.
  [[nodiscard]] std::optional<RoomTicket<T>> try_room() {
    std::lock_guard lock(core_->mutex);
    if (!core_->admits_at_once()) {
      return std::nullopt;
    }
    const bool counted = core_->admit_one();
    return RoomTicket<T>(core_, counted);
  }

  // Room for one message: granted at once when there is room and nobody waits before, otherwise
  // queued; `waker` is called once when the queued request is granted (or the channel ends).
  [[nodiscard]] RoomRequest<T> request_room(std::function<void()> waker) {
    std::lock_guard lock(core_->mutex);
    if (core_->admits_at_once()) {
      auto waiter = std::make_shared<typename RoomRequest<T>::Waiter>();
      waiter->granted = true;
      waiter->counted = core_->admit_one();
      return RoomRequest<T>(core_, std::move(waiter));
    }
    auto waiter = std::make_shared<typename RoomRequest<T>::Waiter>();
    waiter->waker = std::move(waker);
    core_->room_queue.push_back(waiter);
    return RoomRequest<T>(core_, std::move(waiter));
  }

  // Stops waiting for the stalled readers (see the header comment) and hands the room that
  // frees to the waiting senders; returns how many readers were left behind.
  std::size_t leave_behind_stalled(Clock::time_point quiet_since) {
    Wakeups room;
    std::size_t left = 0;
    {
      std::lock_guard lock(core_->mutex);
      left = core_->leave_behind_stalled(quiet_since);
      room = core_->grant();
    }
    detail::run_all(room);
    return left;
  }

  [[nodiscard]] bool leaves_stalled_readers_behind() const {
    return core_->stalled == StalledReaders::LeftBehind;
  }

  // Whether the backlog plus the tickets out is below the high-water mark.
  [[nodiscard]] bool has_room() const {
    std::lock_guard lock(core_->mutex);
    return core_->has_room();
  }

  // How many messages the slowest waited-for receiver has yet to read.
  [[nodiscard]] std::uint64_t backlog() const {
    std::lock_guard lock(core_->mutex);
    return core_->backlog();
  }

  [[nodiscard]] std::size_t receiver_count() const {
    std::lock_guard lock(core_->mutex);
    return core_->receivers;
  }

private:
  std::shared_ptr<detail::BroadcastCore<T>> core_;
};

} // namespace corvella::relay
