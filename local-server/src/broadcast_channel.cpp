/*
 * Keeps each channel's messages as a window of sequence numbers [kept.first, kept.end) with one
 * Delivery per kept message, the receiver count, one parked waker per waiting receiver and the
 * Pacing state that meters room for publishers. Every ChannelCore method does its bookkeeping
 * under `mutex_` and only collects wakers there; it runs them after the lock is released. A
 * receiver's ReaderPlace holds its id and next sequence number, and `take` moves it forward.
 * RoomTicket hands its room back through `release` when reassigned or given back.
 */
#include "corvella/relay/broadcast_channel.h"

#include "pacing.h"

#include <cassert>
#include <iterator>
#include <unordered_map>
#include <utility>

namespace corvella::relay {
namespace detail {

// Empty wakers are skipped; every caller in this file runs this only after its lock is released.
void run_all(Wakers& wakers) {
  for (auto& w : wakers) {
    if (w) {
      w();
    }
  }
}

struct ChannelCore::State {
  State(std::size_t cap, std::size_t high_water, StalledReaders stalled,
        const support::MonotonicClock& clock)
      : capacity(cap), pacing(high_water, stalled, kept, clock) {}

  // Takes every parked waker; the caller runs them after releasing the lock.
  Wakers take_parked() {
    Wakers out;
    out.reserve(parked.size());
    for (auto& [id, waker] : parked) {
      out.push_back(std::move(waker));
    }
    parked.clear();
    return out;
  }

  // Whether the kept message at `seq` is replaced by the one after it (both `Latest`).
  bool replaced(std::uint64_t seq) const {
    // Turns a sequence number into an index of `deliveries`: with kept.first 10, seq 12 is index
    // 2. `seq` must be at least kept.first.
    const auto at = static_cast<std::size_t>(seq - kept.first);
    // A Latest message is skipped only when a next message exists and is also Latest, so the last
    // of a run of Latest messages is always delivered.
    return seq + 1 < kept.end && deliveries[at] == Delivery::Latest &&
           deliveries[at + 1] == Delivery::Latest;
  }

  const std::size_t capacity;
  Kept kept;
  std::deque<Delivery> deliveries; // one per kept message
  std::size_t receivers = 0;
  std::uint64_t next_receiver_id = 0;
  std::unordered_map<std::uint64_t, std::function<void()>> parked; // by receiver id
  // Constructed with a reference to `kept`, so `kept` must stay declared before `pacing`.
  Pacing pacing;                                                   // borrows `kept`
};

ChannelCore::ChannelCore(std::size_t capacity, std::size_t high_water, StalledReaders stalled,
                         const support::MonotonicClock& clock)
    : state_(std::make_unique<State>(capacity, high_water, stalled, clock)) {
  assert(high_water > 0 && high_water <= capacity);
}

ChannelCore::~ChannelCore() = default;

Wakers ChannelCore::publish(std::size_t& receivers, Delivery delivery,
                            const std::function<void(bool)>& keep) {
  Wakers wakeups;
  std::lock_guard lock(mutex_);
  State& s = *state_;
  // The count goes back to the caller even when it is zero; then `keep` is not called and nothing
  // is stored.
  receivers = s.receivers;
  if (receivers == 0) {
    return wakeups;
  }
  // Full when the window holds `capacity` messages: with capacity 256, first 0 and end 256, this
  // publish leaves first 1 and end 257.
  const bool full = s.kept.end - s.kept.first == s.capacity;
  keep(full);
  s.deliveries.push_back(delivery);
  ++s.kept.end;
  if (full) {
    s.deliveries.pop_front();
    ++s.kept.first;
    // Room is granted again after the oldest message is dropped.
    wakeups = s.pacing.grant(); // a pacing receiver may have dropped out
  }
  // Every parked receiver is woken on each stored message, whether or not it is paced.
  auto parked = s.take_parked();
  wakeups.insert(wakeups.end(), std::make_move_iterator(parked.begin()),
                 std::make_move_iterator(parked.end()));
  return wakeups;
}

ReaderPlace ChannelCore::subscribe() {
  std::lock_guard lock(mutex_);
  ++state_->receivers;
  // A new receiver starts at kept.end, so it sees only messages published after it subscribed, and
  // it is not paced.
  return ReaderPlace{state_->next_receiver_id++, state_->kept.end, false};
}

void ChannelCore::unsubscribe(const ReaderPlace& place) {
  Wakers room;
  {
    std::lock_guard lock(mutex_);
    State& s = *state_;
    --s.receivers;
    // Its parked waker is dropped so it is never run for a receiver that has left; a paced
    // receiver also leaves Pacing, which may free room for waiting publishers.
    s.parked.erase(place.id);
    if (place.paced) {
      s.pacing.remove(place.id);
      room = s.pacing.grant();
    }
  }
  run_all(room);
}

void ChannelCore::pace(ReaderPlace& place) {
  std::lock_guard lock(mutex_);
  if (!place.paced) {
    place.paced = true;
    state_->pacing.add(place.id, place.next);
  }
}

std::optional<RecvError> ChannelCore::take(ReaderPlace& place, std::function<void()> waker,
                                           const std::function<void(std::size_t)>& copy) {
  Wakers room;
  std::optional<RecvError> error;
  {
    std::lock_guard lock(mutex_);
    State& s = *state_;
    const auto advance_to = [&](std::uint64_t next) {
      if (place.paced) {
        s.pacing.read(place.id, next);
      }
      place.next = next;
    };
    // A reader behind the window learns how many it missed: next 5 with first 12 gives Lagged 7
    // and moves it to 12, copying nothing on this call.
    if (place.next < s.kept.first) {
      error = RecvError{RecvError::Kind::Lagged, s.kept.first - place.next};
      advance_to(s.kept.first);
    } else if (place.next < s.kept.end) {
      std::uint64_t at = place.next;
      while (s.replaced(at)) {
        ++at;
      }
      copy(static_cast<std::size_t>(at - s.kept.first));
      advance_to(at + 1);
    } else if (s.kept.closed) {
      error = RecvError{RecvError::Kind::Closed};
    } else {
      // The newest waker for a receiver id replaces any earlier one; an empty waker parks nothing.
      if (waker) {
        s.parked[place.id] = std::move(waker);
      }
      error = RecvError{RecvError::Kind::Empty};
    }
    // Only a paced reader's progress can free room, and only when a publisher is queued.
    if (place.paced && s.pacing.anyone_waits()) {
      room = s.pacing.grant();
    }
  }
  run_all(room);
  return error;
}

void ChannelCore::close() {
  Wakers wakers;
  Wakers room;
  {
    std::lock_guard lock(mutex_);
    // Readers that have read everything then get Closed instead of Empty; parked ones are woken to
    // see it.
    state_->kept.closed = true;
    wakers = state_->take_parked();
    room = state_->pacing.grant();
  }
  run_all(wakers);
  run_all(room);
}

std::optional<RoomTicket> ChannelCore::try_room(std::shared_ptr<ChannelCore> core,
                                                Precedence precedence) {
  auto waiter = std::make_shared<RoomWaiter>();
  {
    std::lock_guard lock(core->mutex_);
    Pacing& pacing = core->state_->pacing;
    // Unlike `request_room`, a refusal here leaves nothing queued.
    if (!pacing.admits_at_once(precedence)) {
      return std::nullopt;
    }
    waiter->granted = true;
    waiter->counted = pacing.admit_one(precedence);
  }
  return RoomTicket(std::move(core), std::move(waiter));
}

RoomTicket ChannelCore::request_room(std::shared_ptr<ChannelCore> core, Precedence precedence,
                                     std::function<void()> waker) {
  auto waiter = std::make_shared<RoomWaiter>();
  {
    std::lock_guard lock(core->mutex_);
    Pacing& pacing = core->state_->pacing;
    if (pacing.admits_at_once(precedence)) {
      waiter->granted = true;
      waiter->counted = pacing.admit_one(precedence);
    } else {
      waiter->waker = std::move(waker);
      pacing.enqueue(waiter, precedence);
    }
  }
  return RoomTicket(std::move(core), std::move(waiter));
}

void ChannelCore::release(const std::shared_ptr<RoomWaiter>& waiter) {
  Wakers room;
  {
    std::lock_guard lock(mutex_);
    // A granted ticket returns its room and may let a queued waiter in; an ungranted one just
    // leaves the queue.
    if (waiter->granted) {
      state_->pacing.give_back(waiter->counted);
      room = state_->pacing.grant();
    } else {
      state_->pacing.withdraw(waiter);
    }
  }
  run_all(room);
}

bool ChannelCore::granted(const RoomWaiter& waiter) const {
  std::lock_guard lock(mutex_);
  return waiter.granted;
}

std::size_t ChannelCore::judge_stalled(TimePoint due) {
  Wakers room;
  std::size_t left = 0;
  {
    std::lock_guard lock(mutex_);
    left = state_->pacing.judge_stalled(due);
    room = state_->pacing.grant();
  }
  run_all(room);
  return left;
}

std::optional<std::chrono::milliseconds> ChannelCore::patience() const {
  return state_->pacing.patience(); // fixed at construction: no lock needed
}

ChannelCore::TimePoint ChannelCore::now() const {
  return state_->pacing.now();
}

bool ChannelCore::has_room() const {
  std::lock_guard lock(mutex_);
  return state_->pacing.has_room();
}

std::uint64_t ChannelCore::backlog() const {
  std::lock_guard lock(mutex_);
  return state_->pacing.backlog();
}

std::size_t ChannelCore::receiver_count() const {
  std::lock_guard lock(mutex_);
  return state_->receivers;
}

} // namespace detail

RoomTicket& RoomTicket::operator=(RoomTicket&& other) noexcept {
  // The room this ticket held is given back before it takes the other's.
  if (this != &other) {
    give_back();
    core_ = std::move(other.core_);
    waiter_ = std::move(other.waiter_);
  }
  return *this;
}

bool RoomTicket::granted() const {
  // An empty ticket counts as granted.
  return !core_ || core_->granted(*waiter_);
}

void RoomTicket::give_back() {
  if (!core_) {
    return;
  }
  // `core_` and `waiter_` are emptied before `release`, so a later `give_back` or destructor call
  // does nothing.
  const auto core = std::move(core_);
  core->release(std::exchange(waiter_, nullptr));
}

} // namespace corvella::relay
