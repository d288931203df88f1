// Folder platform/: the ports through which the host's logic reaches what the platform gives it:
// the page's events (`EventSink`, and `DeferredEventSink` for the parts that start before the
// shell), the windows and their labels (`WindowFacility`), a recursive folder watcher
// (`FolderWatcher`), and `AppHandle`, which carries the first two to the commands; the
// implementation that needs no GTK, the inotify folder watcher; and the catalog's lock
// (`CatalogLock`). The GTK shell (gtk/) implements the others. The lowest layer: it includes no other folder of the host.
//
// `AppHandle`: the running application as the commands see it, the one handle through which
// they reach the windows and send events to the interface. A small copyable value that borrows
// the shell's event sink and window facility, which outlive every command and task (the shell
// keeps them until the process ends). Copies may travel to other threads for `emit`; `windows`
// is for the main thread only.
#pragma once

#include "corvella/host/platform/event_sink.h"
#include "corvella/host/platform/window_facility.h"

#include <string>
#include <string_view>

namespace corvella::host {

class AppHandle {
public:
  AppHandle(EventSink& events, WindowFacility& windows) : events_(&events), windows_(&windows) {}

  // Posts an event to every window; any thread, never blocks.
  void emit(std::string_view event, std::string payload_json) const {
    events_->emit(event, std::move(payload_json));
  }
  [[nodiscard]] EventSink& events() const { return *events_; }
  [[nodiscard]] WindowFacility& windows() const { return *windows_; }

private:
  EventSink* events_;
  WindowFacility* windows_;
};

} // namespace corvella::host
