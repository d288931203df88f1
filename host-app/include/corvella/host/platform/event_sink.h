// `EventSink`: how the host tells the web interface that something happened. An event is a name
// ("scan-progress", "host-connected", ...) and a payload already written as JSON text; it goes
// to every window. `emit` may be called from any thread and never blocks: the real sink posts
// the event to the interface's event loop and returns. A failure to deliver is not reported.
#pragma once

#include <string>
#include <string_view>

namespace corvella::host {

class EventSink {
public:
  virtual ~EventSink() = default;
  // Posts the event to every window. REQUIRES: `payload_json` is one JSON value.
  virtual void emit(std::string_view event, std::string payload_json) = 0;
};

} // namespace corvella::host
