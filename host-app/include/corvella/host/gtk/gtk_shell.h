// Folder gtk/: the GTK/WebKitGTK shell: this application and its main loop, its windows (the window
// facility), the web views and their page bridge (the event sink), the "corvella" URI scheme,
// work posted to the main loop from other threads, and the hand-over between two copies on one
// catalog over the session bus. Above shell/.
//
// The GTK application that hosts the page: its windows, its page bridge and its main loop.
//
// Made before the display is opened, so that the host can be wired to its bridge and window
// facility first; `run` opens the display, creates the windows of the window table when the
// application activates, and runs the loop on the calling thread until "main" is closed.
// Main thread only, except `bridge().post_event`.
#pragma once

#include "corvella/host/gtk/gtk_app_windows.h"
#include "corvella/host/gtk/gtk_event_sink.h"
#include "corvella/host/gtk/gtk_page_bridge.h"
#include "corvella/host/shell/embedded_assets.h"

#include <expected>
#include <string>
#include <string_view>

namespace corvella::host {

class GtkShell {
public:
  // Borrows `assets`, which must outlive the shell.
  explicit GtkShell(const AssetTable& assets);
  ~GtkShell();
  GtkShell(const GtkShell&) = delete;
  GtkShell& operator=(const GtkShell&) = delete;

  // REQUIRES: called before `run`.
  void set_command_handler(CommandHandler handler) { handler_ = std::move(handler); }

  GtkPageBridge& bridge() { return bridge_; }
  EventSink& events() { return events_; }
  WindowFacility& windows() { return windows_; }
  GtkApplication* application() { return app_; }

  // Brings the main window forward (shown, raised, focused), with the timestamp of
  // `startup_id` when a later start brought one. Nothing before the windows exist.
  void present_main_window(std::string_view startup_id);

  // Runs the loop until the application quits and answers its exit status; fails before the
  // loop when no display can be opened.
  [[nodiscard]] std::expected<int, std::string> run();

private:
  GtkApplication* app_;
  CommandHandler handler_;
  GtkPageBridge bridge_;
  GtkEventSink events_;
  GtkWindowFacility windows_;
};

} // namespace corvella::host
