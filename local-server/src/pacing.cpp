/*
 * Keeps each receiver's read position and stall state in `pacers_`, and a per-position count of
 * the waited-for receivers in `waited_for_`; slowest() and backlog() are derived from that count.
 * Room is handed out as tickets counted in `admitted_`. Waiting senders sit in two FIFO queues
 * that grant() drains under the in-turn quota. A receiver id must be added before read or remove
 * uses it: `at` throws and the asserts fire otherwise. A left-behind receiver has no count in
 * `waited_for_`, so it no longer holds the backlog up.
 */
#include "pacing.h"

#include <algorithm>
#include <cassert>
#include <utility>

namespace corvella::relay::detail {

Pacing::Pacing(std::size_t high_water, StalledReaders stalled, const Kept& kept,
               const support::MonotonicClock& clock)
    : high_water_(high_water), stalled_(stalled), rule_(StallRule::for_mark(high_water)),
      kept_(kept), clock_(clock) {}

// `lower_bound` from `kept_.first` skips positions older than any kept message, i.e. readers that
// have already lagged. Example: first 10, end 20, waited-for positions {5, 12} give 12, so the
// backlog is 8. With no position at or past 10, it gives 20 and the backlog is 0.
std::uint64_t Pacing::slowest() const {
  const auto it = waited_for_.lower_bound(kept_.first);
  return it == waited_for_.end() ? kept_.end : it->first;
}

// The entry is erased at zero so that every key left in the map has a live reader, which slowest()
// relies on.
void Pacing::stop_waiting_at(std::uint64_t next) {
  const auto it = waited_for_.find(next);
  assert(it != waited_for_.end());
  if (--it->second == 0) {
    waited_for_.erase(it);
  }
}

void Pacing::add(std::uint64_t id, std::uint64_t next) {
  Pacer pacer{next, clock_.now(), false};
  // Example: high-water mark 8 gives a `behind` of 4; with end 20, a receiver starting at 15 is 5
  // behind, so it starts left behind and holds nobody up.
  pacer.left_behind = stalled_ == StalledReaders::LeftBehind && behind(next);
  if (!pacer.left_behind) {
    wait_at(next);
  }
  pacers_.emplace(id, pacer);
}

void Pacing::remove(std::uint64_t id) {
  const auto it = pacers_.find(id);
  assert(it != pacers_.end());
  if (!it->second.left_behind) {
    stop_waiting_at(it->second.next);
  }
  pacers_.erase(it);
}

// The receiver's count moves from its old position to `to`. A left-behind reader rejoins once it
// is within `behind` of the end. `last_read` is refreshed even when `to` equals the old position,
// which resets its quiet time.
void Pacing::read(std::uint64_t id, std::uint64_t to) {
  Pacer& pacer = pacers_.at(id);
  if (!pacer.left_behind) {
    stop_waiting_at(pacer.next);
  }
  pacer.next = to;
  pacer.last_read = clock_.now();
  if (pacer.left_behind && !behind(to)) {
    pacer.left_behind = false;
  }
  if (!pacer.left_behind) {
    wait_at(to);
  }
}

bool Pacing::admits_at_once(Precedence precedence) const {
  // An Ahead request may pass senders waiting in turn unless one of them is owed a grant. An
  // InTurn request must wait behind any of them to keep the queue's order.
  const bool nobody_before =
      ahead_.empty() && (precedence == Precedence::Ahead ? !in_turn_owed() : in_turn_.empty());
  return nobody_before && (kept_.closed || has_room());
}

bool Pacing::admit_one(Precedence precedence) {
  // The quota counts grants ahead only while someone waits in turn; granting one in turn resets
  // it.
  if (precedence == Precedence::InTurn) {
    ahead_since_in_turn_ = 0;
  } else if (!in_turn_.empty()) {
    ++ahead_since_in_turn_;
  }
  // Once the channel has ended, grants take no ticket, so the caller must pass this result back to
  // give_back.
  const bool counted = !kept_.closed;
  admitted_ += counted ? 1 : 0;
  return counted;
}

void Pacing::give_back(bool counted) {
  if (counted) {
    assert(admitted_ > 0);
    --admitted_;
  }
}

void Pacing::enqueue(std::shared_ptr<RoomWaiter> waiter, Precedence precedence) {
  (precedence == Precedence::Ahead ? ahead_ : in_turn_).push_back(std::move(waiter));
}

void Pacing::withdraw(const std::shared_ptr<RoomWaiter>& waiter) {
  std::erase(ahead_, waiter);
  std::erase(in_turn_, waiter);
}

void Pacing::admit_front(std::deque<std::shared_ptr<RoomWaiter>>& queue, Precedence precedence,
                         Wakers& out) {
  auto waiter = std::move(queue.front());
  queue.pop_front();
  waiter->granted = true;
  waiter->counted = admit_one(precedence);
  out.push_back(std::move(waiter->waker));
}

Wakers Pacing::grant() {
  Wakers out;
  const auto room = [this] { return kept_.closed || has_room(); };
  while (room() && (in_turn_owed() || !ahead_.empty())) {
    if (in_turn_owed()) {
      admit_front(in_turn_, Precedence::InTurn, out);
    } else {
      admit_front(ahead_, Precedence::Ahead, out);
    }
  }
  // Example: with high-water mark 8, a backlog of 3 and 1 ticket out, 4 ≤ 4, so the in-turn
  // senders are admitted while room lasts. With a backlog of 5, they keep waiting for the quota
  // alone.
  if (!in_turn_.empty() && (kept_.closed || backlog() + admitted_ <= high_water_ / 2)) {
    while (!in_turn_.empty() && room()) {
      admit_front(in_turn_, Precedence::InTurn, out);
    }
  }
  return out;
}

std::size_t Pacing::judge_stalled(TimePoint due) {
  if (stalled_ != StalledReaders::LeftBehind) {
    return 0;
  }
  // Back from when the judgement was due, however late its wake came.
  const TimePoint quiet_since = std::min(due, clock_.now()) - rule_.quiet;
  std::size_t left = 0;
  for (auto& [id, pacer] : pacers_) {
    // Readers below `kept_.first` have already lagged and count in slowest() no longer, so they
    // are not judged.
    if (!pacer.left_behind && pacer.next >= kept_.first && behind(pacer.next) &&
        pacer.last_read < quiet_since) {
      pacer.left_behind = true;
      stop_waiting_at(pacer.next);
      ++left;
    }
  }
  return left;
}

std::optional<std::chrono::milliseconds> Pacing::patience() const {
  // Only a channel that leaves stalled readers behind has a patience after which senders judge the
  // readers.
  if (stalled_ != StalledReaders::LeftBehind) {
    return std::nullopt;
  }
  return rule_.patience;
}

} // namespace corvella::relay::detail
