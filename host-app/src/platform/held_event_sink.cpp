/*
 * Holds events until release, passes them straight on afterwards, and discards everything after
 * drop. Each call runs under one mutex.
 */
#include "corvella/host/platform/held_event_sink.h"

namespace corvella::host {

void HeldEventSink::emit(std::string_view event, std::string payload_json) {
  const std::scoped_lock lock(mutex_);
  switch (mode_) {
  case Mode::Holding:
    // At kMostHeld, the oldest held event is pushed out to make room.
    if (held_.size() == kMostHeld) {
      held_.pop_front();
    }
    held_.emplace_back(std::string(event), std::move(payload_json));
    return;
  case Mode::Passing:
    target_.emit(event, std::move(payload_json));
    return;
  case Mode::Dropping:
    return;
  }
}

void HeldEventSink::release() {
  const std::scoped_lock lock(mutex_);
  // Releasing after a drop, or a second time, does nothing, so drop is final.
  if (mode_ != Mode::Holding) {
    return;
  }
  for (auto& [event, payload] : held_) {
    target_.emit(event, std::move(payload));
  }
  held_.clear();
  mode_ = Mode::Passing;
}

void HeldEventSink::drop() {
  const std::scoped_lock lock(mutex_);
  held_.clear();
  mode_ = Mode::Dropping;
}

} // namespace corvella::host
