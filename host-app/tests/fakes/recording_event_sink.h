// An event sink that records every event in the order emitted, from any thread.
#pragma once

#include "corvella/host/platform/event_sink.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace corvella::host::testing {

struct RecordedEvent {
  std::string name;
  std::string payload; // JSON text
  friend bool operator==(const RecordedEvent&, const RecordedEvent&) = default;
};

// Shows an event in test failures as its name and payload.
inline void PrintTo(const RecordedEvent& event, std::ostream* out) {
  *out << event.name << ' ' << event.payload;
}

class RecordingEventSink final : public EventSink {
public:
  void emit(std::string_view event, std::string payload_json) override;
  // A copy of what was emitted so far.
  [[nodiscard]] std::vector<RecordedEvent> events() const;
  // Waits up to `timeout` until `done` holds for the events so far; whether it came to hold.
  [[nodiscard]] bool wait_until(const std::function<bool(const std::vector<RecordedEvent>&)>& done,
                                std::chrono::milliseconds timeout) const;
  // The payload of the `nth` event named `name` (counted from 1), once it was emitted; nothing by
  // the deadline.
  [[nodiscard]] std::optional<std::string> wait_payload(std::string_view name, std::size_t nth,
                                                        std::chrono::milliseconds timeout) const;

private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<RecordedEvent> events_; // guarded by mutex_
};

} // namespace corvella::host::testing
