#include "fakes/recording_event_sink.h"

namespace corvella::host::testing {

void RecordingEventSink::emit(std::string_view event, std::string payload_json) {
  {
    std::lock_guard lock(mutex_);
    events_.push_back(RecordedEvent{std::string(event), std::move(payload_json)});
  }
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
  return changed_.wait_for(lock, timeout, [&] { return done(events_); });
}

} // namespace corvella::host::testing
