#include "fakes/recording_event_sink.h"

namespace corvella::host::testing {

void RecordingEventSink::emit(std::string_view event, std::string payload_json) {
  std::lock_guard lock(mutex_);
  events_.push_back(RecordedEvent{std::string(event), std::move(payload_json)});
}

std::vector<RecordedEvent> RecordingEventSink::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

} // namespace corvella::host::testing
