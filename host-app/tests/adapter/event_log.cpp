/*
 * Appends numbered events under the mutex and answers polls from the same vector, waking any
 * waiting polls on each emit.
 */
#include "event_log.h"

#include "corvella/host/shell/bridge_protocol.h"

namespace corvella::host::testing {

void EventLog::emit(std::string_view event, std::string payload_json) {
  {
    std::lock_guard lock(mutex_);
    // The number is the new size, so events_[i].seq stays i + 1.
    events_.push_back(
        NumberedEvent{events_.size() + 1, std::string(event), std::move(payload_json)});
  }
  // Notified after unlocking, so woken polls can take the mutex at once.
  grown_.notify_all();
}

EventBatch EventLog::after(std::optional<std::uint64_t> after,
                           std::chrono::milliseconds wait) const {
  std::unique_lock lock(mutex_);
  // Only a poll exactly at the newest number waits; one behind answers at once, and one ahead
  // returns empty.
  if (after && *after == events_.size()) {
    grown_.wait_for(lock, wait, [&] { return events_.size() > *after; });
  }
  EventBatch batch{{}, events_.size()};
  if (after && *after < events_.size()) {
    batch.events.assign(events_.begin() + static_cast<std::ptrdiff_t>(*after), events_.end());
  }
  return batch;
}

} // namespace corvella::host::testing

namespace corvella::host::testing {

std::string event_batch_json(const EventBatch& batch) {
  std::string out = "{\"events\":[";
  for (const NumberedEvent& e : batch.events) {
    // Only the first event gets no leading comma, judged by its number.
    out += e.seq == batch.events.front().seq ? "" : ",";
    out += "{\"seq\":" + std::to_string(e.seq) + ",\"event\":" + json_text(e.name) +
           ",\"payload\":" + e.payload + "}";
  }
  out += "],\"last\":" + std::to_string(batch.last) + "}";
  return out;
}

} // namespace corvella::host::testing
