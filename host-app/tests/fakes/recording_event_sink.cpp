/*
 * Each emit appends under the mutex and wakes every waiter, and each waiter runs its test again
 * over the whole list.
 */
#include "fakes/recording_event_sink.h"

namespace corvella::host::testing {

void RecordingEventSink::emit(std::string_view event, std::string payload_json) {
  {
    std::lock_guard lock(mutex_);
    events_.push_back(RecordedEvent{std::string(event), std::move(payload_json)});
  }
  // The waiters are woken after the lock is released, so they do not wake only to block on it.
  changed_.notify_all();
}

std::vector<RecordedEvent> RecordingEventSink::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

bool RecordingEventSink::wait_until(
    const std::function<bool(const std::vector<RecordedEvent>&)>& done,
    std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // The predicate is checked before any wait, so a condition that already holds returns at once;
  // false means the timeout passed with done still false.
  return changed_.wait_for(lock, timeout, [&] { return done(events_); });
}

std::optional<std::string>
RecordingEventSink::wait_payload(std::string_view name, std::size_t nth,
                                 std::chrono::milliseconds timeout) const {
  std::optional<std::string> payload;
  (void)wait_until(
      [&](const std::vector<RecordedEvent>& events) {
        std::size_t seen = 0;
        for (const RecordedEvent& event : events) {
          // The count starts again at each check. With nth 2 and events a, b, a, the third event's
          // payload is taken; with nth 0 nothing matches and the full timeout passes.
          if (event.name == name && ++seen == nth) {
            payload = event.payload;
            return true;
          }
        }
        return false;
      },
      timeout);
  return payload;
}

} // namespace corvella::host::testing
