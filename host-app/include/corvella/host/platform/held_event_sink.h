// `HeldEventSink`: the events of a part that may not speak to the windows yet, or no longer (the
// watcher of a change of folder that has not taken over, or that has been stopped). It holds what
// is emitted until `release`, then forwards what it held and every later event, in order; after
// `drop` it forwards nothing more and forgets what it held. Holding keeps the newest
// `kMostHeld` events. Any thread; `emit` holds a short lock around the target's own non-blocking
// `emit`, so once `drop` has returned no event of this sink reaches the target.
#pragma once

#include "corvella/host/platform/event_sink.h"

#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

namespace corvella::host {

class HeldEventSink final : public EventSink {
public:
  static constexpr std::size_t kMostHeld = 1000;

  // Forwards to `target`, which must outlive every `emit` and `release`.
  explicit HeldEventSink(EventSink& target) : target_(target) {}
  HeldEventSink(const HeldEventSink&) = delete;
  HeldEventSink& operator=(const HeldEventSink&) = delete;

  void emit(std::string_view event, std::string payload_json) override;
  // Forwards what was held, then every later event. Does nothing after `drop`.
  void release();
  // Forgets what was held and forwards nothing more.
  void drop();

private:
  enum class Mode { Holding, Passing, Dropping };

  EventSink& target_;
  std::mutex mutex_;
  Mode mode_ = Mode::Holding;                            // guarded by mutex_
  std::deque<std::pair<std::string, std::string>> held_; // guarded by mutex_
};

} // namespace corvella::host
