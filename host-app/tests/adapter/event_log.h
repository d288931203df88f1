// The adapter's event sink: keeps every host event, numbered from 1 in the order emitted, and
// answers the page's long poll with the events after the last one it saw. Any thread.
#pragma once

#include "corvella/host/platform/event_sink.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace corvella::host::testing {

struct NumberedEvent {
  std::uint64_t seq = 0;
  std::string name;
  std::string payload; // JSON text
};

struct EventBatch {
  std::vector<NumberedEvent> events;
  std::uint64_t last = 0; // the newest event's number, 0 when none
};

class EventLog final : public EventSink {
public:
  void emit(std::string_view event, std::string payload_json) override;

  // Without `after`: no events and the newest number, at once. With it: the events numbered
  // above it, waiting up to `wait` for the first one. A number past the newest answers at once,
  // so a poller that is ahead of the log starts again from `last`.
  [[nodiscard]] EventBatch after(std::optional<std::uint64_t> after,
                                 std::chrono::milliseconds wait) const;

private:
  mutable std::mutex mutex_;
  mutable std::condition_variable grown_;
  std::vector<NumberedEvent> events_; // guarded by mutex_; events_[i].seq == i + 1
};

} // namespace corvella::host::testing

namespace corvella::host::testing {

// {"events": [{"seq": S, "event": NAME, "payload": JSON}, ...], "last": N}
[[nodiscard]] std::string event_batch_json(const EventBatch& batch);

} // namespace corvella::host::testing
