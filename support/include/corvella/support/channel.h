// An unbounded first-in-first-out channel with many senders and one receiver.
//
// `make_channel` gives the two ends. Senders are copied freely, one per producer; the receiver
// is moved to its one consumer. A send never blocks. Once the receiver is gone the channel is
// closed: every send fails with `ChannelClosed` ("sending on a closed channel") and what was
// still queued is dropped. The consumer sees the end of the channel when every sender is gone
// and nothing is left. A default-constructed or moved-from sender is closed.
// All operations are thread-safe.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace corvella::support {

// The refusal of a send on a channel whose receiver is gone.
struct ChannelClosed {
  [[nodiscard]] std::string message() const { return "sending on a closed channel"; }
  friend bool operator==(const ChannelClosed&, const ChannelClosed&) = default;
};

namespace detail {

template <class T> struct ChannelCore {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<T> queue;        // guarded by mutex
  std::size_t senders = 0;    // guarded by mutex
  bool receiver_alive = true; // guarded by mutex
};

} // namespace detail

template <class T> class Receiver;

template <class T> class Sender {
public:
  Sender() = default;
  Sender(const Sender& other) : core_(other.core_) { attach(); }
  Sender(Sender&& other) noexcept : core_(std::move(other.core_)) {}
  Sender& operator=(Sender other) noexcept {
    std::swap(core_, other.core_);
    return *this;
  }
  ~Sender() { detach(); }

  // Queues `value`; fails, dropping it, when the receiver is gone.
  [[nodiscard]] std::expected<void, ChannelClosed> send(T value) const {
    if (!core_) {
      return std::unexpected(ChannelClosed{});
    }
    {
      std::lock_guard lock(core_->mutex);
      if (!core_->receiver_alive) {
        return std::unexpected(ChannelClosed{});
      }
      core_->queue.push_back(std::move(value));
    }
    core_->ready.notify_one();
    return {};
  }

  // True when a send would fail.
  [[nodiscard]] bool is_closed() const {
    if (!core_) {
      return true;
    }
    std::lock_guard lock(core_->mutex);
    return !core_->receiver_alive;
  }

private:
  template <class U> friend std::pair<Sender<U>, Receiver<U>> make_channel();

  explicit Sender(std::shared_ptr<detail::ChannelCore<T>> core) : core_(std::move(core)) {
    attach();
  }
  void attach() {
    if (core_) {
      std::lock_guard lock(core_->mutex);
      ++core_->senders;
    }
  }
  void detach() {
    if (!core_) {
      return;
    }
    bool last = false;
    {
      std::lock_guard lock(core_->mutex);
      last = --core_->senders == 0;
    }
    if (last) {
      core_->ready.notify_all();
    }
  }

  std::shared_ptr<detail::ChannelCore<T>> core_;
};

template <class T> class Receiver {
public:
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&& other) noexcept {
    if (this != &other) {
      close();
      core_ = std::move(other.core_);
    }
    return *this;
  }
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  ~Receiver() { close(); }

  // The oldest queued value, or nothing when the queue is empty right now.
  [[nodiscard]] std::optional<T> try_recv() {
    std::lock_guard lock(core_->mutex);
    return pop();
  }

  // Waits up to `timeout` for a value; nothing when none came or the channel has ended.
  [[nodiscard]] std::optional<T> recv_for(std::chrono::milliseconds timeout) {
    std::unique_lock lock(core_->mutex);
    core_->ready.wait_for(lock, timeout,
                          [&] { return !core_->queue.empty() || core_->senders == 0; });
    return pop();
  }

  // Waits for a value; nothing once every sender is gone and the queue is drained.
  [[nodiscard]] std::optional<T> recv() {
    std::unique_lock lock(core_->mutex);
    core_->ready.wait(lock, [&] { return !core_->queue.empty() || core_->senders == 0; });
    return pop();
  }

  // True when every sender is gone and nothing is left to take.
  [[nodiscard]] bool has_ended() const {
    std::lock_guard lock(core_->mutex);
    return core_->senders == 0 && core_->queue.empty();
  }

private:
  template <class U> friend std::pair<Sender<U>, Receiver<U>> make_channel();

  explicit Receiver(std::shared_ptr<detail::ChannelCore<T>> core) : core_(std::move(core)) {}

  // REQUIRES: core_->mutex held.
  std::optional<T> pop() {
    if (core_->queue.empty()) {
      return std::nullopt;
    }
    T value = std::move(core_->queue.front());
    core_->queue.pop_front();
    return value;
  }

  // Closes the channel for its senders and drops what is queued (outside the lock).
  void close() {
    if (!core_) {
      return;
    }
    std::deque<T> dropped;
    {
      std::lock_guard lock(core_->mutex);
      core_->receiver_alive = false;
      dropped.swap(core_->queue);
    }
    core_.reset();
  }

  std::shared_ptr<detail::ChannelCore<T>> core_;
};

// A new open channel: one sender (copy it for more producers) and the receiver.
template <class T> [[nodiscard]] std::pair<Sender<T>, Receiver<T>> make_channel() {
  auto core = std::make_shared<detail::ChannelCore<T>>();
  return {Sender<T>(core), Receiver<T>(core)};
}

} // namespace corvella::support
