// The web views of the application and the bridge between their page and the host.
//
// Every view loads the embedded start page over the "corvella" scheme, refuses navigation to any
// other address and every new window, and carries `window.corvella`: invoke goes to the
// CommandHandler, listen/unlisten keep per-view subscriptions, pickFolder opens the folder chooser
// (folder_chooser.h) in the folder that `FolderStart` names (the home folder without one). Events posted
// from any thread reach every view subscribed to them on the main loop. Views draw the page's
// background colour until the page paints, and composite only on a hardware GL renderer.
//
// Main thread only, after GTK is initialised, except `post_event`, which any thread may call.
#pragma once

#include "corvella/host/shell/command_handler.h"
#include "corvella/host/shell/embedded_assets.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <webkit2/webkit2.h>

namespace corvella::host {

// The folder the next folder chooser opens in; called on the main thread.
using FolderStart = std::function<std::filesystem::path()>;

class GtkPageBridge {
public:
  // Borrows `assets` for the bridge's lifetime.
  // REQUIRES: the views it creates are destroyed before the bridge.
  GtkPageBridge(const AssetTable& assets, CommandHandler handler);
  ~GtkPageBridge();
  GtkPageBridge(const GtkPageBridge&) = delete;
  GtkPageBridge& operator=(const GtkPageBridge&) = delete;

  void set_folder_start(FolderStart start);

  // A new view (a floating widget) for the window labelled `label`, loading the start page.
  WebKitWebView* create_view(std::string_view label);

  // Sends {event, payload} to every listener of `event` in every view; returns at once.
  // REQUIRES: `payload_json` is one well-formed JSON value.
  void post_event(std::string event, std::string payload_json);

  struct Core;

private:
  std::shared_ptr<Core> core_;
};

} // namespace corvella::host
