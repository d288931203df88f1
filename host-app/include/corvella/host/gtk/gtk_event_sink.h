// The real event sink: hands each event to the page bridge, which posts it onto the GTK main
// loop and delivers it to every window listening for it. Any thread; never waits.
#pragma once

#include "corvella/host/gtk/gtk_page_bridge.h"
#include "corvella/host/platform/event_sink.h"

namespace corvella::host {

class GtkEventSink final : public EventSink {
public:
  // Borrows `bridge`, which must outlive the sink.
  explicit GtkEventSink(GtkPageBridge& bridge) : bridge_(bridge) {}

  void emit(std::string_view event, std::string payload_json) override {
    bridge_.post_event(std::string(event), std::move(payload_json));
  }

private:
  GtkPageBridge& bridge_;
};

} // namespace corvella::host
