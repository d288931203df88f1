// The untyped core of a broadcast channel (broadcast_channel.h), shared by the sending end, its
// receivers and its room tickets: the positions of the kept messages, the receivers, the parked
// wakers and the pacing, behind one lock. Defined in local-server/src/broadcast_channel.cpp; the
// pacing policy is local-server/src/pacing.h. Only the channel's own templates use it.
#pragma once

#include "corvella/support/clock.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace corvella::relay {

struct RecvError;
enum class StalledReaders;
enum class Delivery;
enum class Precedence;
class RoomTicket;

namespace detail {

using Wakers = std::vector<std::function<void()>>;
void run_all(Wakers& wakers);

struct RoomWaiter;

// A receiver's place: kept by the receiver, read and moved only under its core's lock.
struct ReaderPlace {
  std::uint64_t id = 0;
  std::uint64_t next = 0; // sequence number of the next message it reads
  bool paced = false;
};

// Everything of a channel but its messages. Each call takes the core's lock and does what the
// channel's (receiver's, ticket's) method of that name says; a callback runs under the lock and
// touches only the typed core's kept messages.
class ChannelCore {
public:
  using TimePoint = support::MonotonicClock::time_point;

  // `clock` is borrowed for the core's whole life.
  ChannelCore(std::size_t capacity, std::size_t high_water, StalledReaders stalled,
              const support::MonotonicClock& clock);
  ~ChannelCore();
  ChannelCore(const ChannelCore&) = delete;
  ChannelCore& operator=(const ChannelCore&) = delete;

  // With receivers, calls `keep(drop_oldest)` to append the message (dropping the oldest kept one
  // first when told).
  [[nodiscard]] Wakers publish(std::size_t& receivers, Delivery delivery,
                               const std::function<void(bool)>& keep);
  [[nodiscard]] ReaderPlace subscribe();
  void unsubscribe(const ReaderPlace& place);
  void pace(ReaderPlace& place);
  // Calls `copy(index)` with the index of the next message among the kept ones, or reports why not.
  [[nodiscard]] std::optional<RecvError> take(ReaderPlace& place, std::function<void()> waker,
                                              const std::function<void(std::size_t)>& copy);
  void close();
  [[nodiscard]] static std::optional<RoomTicket> try_room(std::shared_ptr<ChannelCore> core,
                                                          Precedence precedence);
  [[nodiscard]] static RoomTicket request_room(std::shared_ptr<ChannelCore> core,
                                               Precedence precedence, std::function<void()> waker);
  void release(const std::shared_ptr<RoomWaiter>& waiter);
  [[nodiscard]] bool granted(const RoomWaiter& waiter) const;
  std::size_t judge_stalled(TimePoint due);
  [[nodiscard]] std::optional<std::chrono::milliseconds> patience() const;
  [[nodiscard]] TimePoint now() const;
  [[nodiscard]] bool has_room() const;
  [[nodiscard]] std::uint64_t backlog() const;
  [[nodiscard]] std::size_t receiver_count() const;

private:
  struct State;
  mutable std::mutex mutex_;
  std::unique_ptr<State> state_; // guarded by mutex_
};

template <class T> struct TypedCore final : ChannelCore {
  using ChannelCore::ChannelCore;
  std::deque<T> kept; // guarded by the core's lock; the last `capacity` messages, oldest first
};

} // namespace detail

} // namespace corvella::relay
