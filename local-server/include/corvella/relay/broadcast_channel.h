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
// Thread rules: the channel and distinct receivers may be used from any threads; one receiver is
// used by one thread at a time.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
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
  explicit BroadcastCore(std::size_t cap) : capacity(cap) {}

  const std::size_t capacity;
  std::mutex mutex;
  std::deque<T> kept;                 // guarded by mutex; the last `capacity` messages
  std::uint64_t first_seq = 0;        // guarded by mutex; sequence number of kept.front()
  std::size_t receivers = 0;          // guarded by mutex
  std::uint64_t next_receiver_id = 0; // guarded by mutex
  std::unordered_map<std::uint64_t, std::function<void()>> parked; // guarded by mutex
  bool closed = false;                                             // guarded by mutex

  std::uint64_t end_seq() const { return first_seq + kept.size(); }

  // Takes every parked waker; the caller runs them after releasing the lock.
  std::vector<std::function<void()>> take_wakers() {
    std::vector<std::function<void()>> out;
    out.reserve(parked.size());
    for (auto& [id, waker] : parked) {
      out.push_back(std::move(waker));
    }
    parked.clear();
    return out;
  }
};

} // namespace detail

template <class T> class BroadcastReceiver {
public:
  BroadcastReceiver(BroadcastReceiver&& other) noexcept
      : core_(std::move(other.core_)), id_(other.id_), next_(other.next_) {}
  BroadcastReceiver& operator=(BroadcastReceiver&&) = delete;
  BroadcastReceiver(const BroadcastReceiver&) = delete;
  BroadcastReceiver& operator=(const BroadcastReceiver&) = delete;

  ~BroadcastReceiver() {
    if (!core_) {
      return;
    }
    std::lock_guard lock(core_->mutex);
    --core_->receivers;
    core_->parked.erase(id_);
  }

  // The next message, or Empty / Lagged / Closed.
  [[nodiscard]] std::expected<T, RecvError> try_recv() { return try_recv_or_park({}); }

  // As try_recv; when it reports Empty and `waker` is set, the waker is left to be called once
  // by the next send or by the end of the channel.
  [[nodiscard]] std::expected<T, RecvError> try_recv_or_park(std::function<void()> waker) {
    std::lock_guard lock(core_->mutex);
    if (next_ < core_->first_seq) {
      const std::uint64_t missed = core_->first_seq - next_;
      next_ = core_->first_seq;
      return std::unexpected(RecvError{RecvError::Kind::Lagged, missed});
    }
    if (next_ < core_->end_seq()) {
      const std::size_t index = static_cast<std::size_t>(next_ - core_->first_seq);
      ++next_;
      return core_->kept[index];
    }
    if (core_->closed) {
      return std::unexpected(RecvError{RecvError::Kind::Closed});
    }
    if (waker) {
      core_->parked[id_] = std::move(waker);
    }
    return std::unexpected(RecvError{RecvError::Kind::Empty});
  }

private:
  template <class> friend class BroadcastChannel;

  BroadcastReceiver(std::shared_ptr<detail::BroadcastCore<T>> core, std::uint64_t id,
                    std::uint64_t next)
      : core_(std::move(core)), id_(id), next_(next) {}

  std::shared_ptr<detail::BroadcastCore<T>> core_;
  std::uint64_t id_;
  std::uint64_t next_; // sequence number of the next message to read
};

template <class T> class BroadcastChannel {
public:
  // REQUIRES: capacity > 0.
  explicit BroadcastChannel(std::size_t capacity)
      : core_(std::make_shared<detail::BroadcastCore<T>>(capacity)) {
    assert(capacity > 0);
  }
  BroadcastChannel(const BroadcastChannel&) = delete;
  BroadcastChannel& operator=(const BroadcastChannel&) = delete;

  ~BroadcastChannel() {
    std::vector<std::function<void()>> wakers;
    {
      std::lock_guard lock(core_->mutex);
      core_->closed = true;
      wakers = core_->take_wakers();
    }
    for (auto& w : wakers) {
      w();
    }
  }

  // Publishes `message` to every current receiver; returns how many there were (0: discarded).
  std::size_t send(T message) {
    std::vector<std::function<void()>> wakers;
    std::size_t receivers = 0;
    {
      std::lock_guard lock(core_->mutex);
      receivers = core_->receivers;
      if (receivers == 0) {
        return 0;
      }
      core_->kept.push_back(std::move(message));
      if (core_->kept.size() > core_->capacity) {
        core_->kept.pop_front();
        ++core_->first_seq;
      }
      wakers = core_->take_wakers();
    }
    for (auto& w : wakers) {
      w();
    }
    return receivers;
  }

  // A receiver of every message sent from now on.
  [[nodiscard]] BroadcastReceiver<T> subscribe() {
    std::lock_guard lock(core_->mutex);
    ++core_->receivers;
    return BroadcastReceiver<T>(core_, core_->next_receiver_id++, core_->end_seq());
  }

  [[nodiscard]] std::size_t receiver_count() const {
    std::lock_guard lock(core_->mutex);
    return core_->receivers;
  }

private:
  std::shared_ptr<detail::BroadcastCore<T>> core_;
};

} // namespace corvella::relay
