/*
 * Forwards events to a target attached later; anything emitted before attach is discarded. The
 * mutex keeps attach and emit from overlapping.
 */
#include "corvella/host/platform/deferred_event_sink.h"

#include <utility>

namespace corvella::host {

void DeferredEventSink::attach(EventSink& target) {
  const std::scoped_lock lock(mutex_);
  target_ = &target;
}

void DeferredEventSink::emit(std::string_view event, std::string payload_json) {
  const std::scoped_lock lock(mutex_);
  if (target_ != nullptr) {
    target_->emit(event, std::move(payload_json));
  }
}

} // namespace corvella::host
