// `DeferredEventSink`: the event sink of a part that starts before the sink that delivers events
// exists (the audio thread starts before the shell). It forwards each event to the sink attached
// later and drops the events emitted before that. Any thread; `emit` holds a short lock around
// the target's own non-blocking `emit`.
#pragma once

#include "corvella/host/platform/event_sink.h"

#include <mutex>
#include <string>
#include <string_view>

namespace corvella::host {

class DeferredEventSink final : public EventSink {
public:
  // Forwards every later event to `target`, which must outlive every later `emit`.
  void attach(EventSink& target);

  void emit(std::string_view event, std::string payload_json) override;

private:
  std::mutex mutex_;
  EventSink* target_ = nullptr; // guarded by mutex_
};

} // namespace corvella::host
