// The application's GTK windows: created from the window table, each holding a page view, and
// found again by label for the window facility.
//
// "main" is shown and closing it quits the application (the hidden "lyrics" window must not
// keep the process alive); "lyrics" is created hidden and closing it only hides it, so the
// lyrics commands can show it again. Each showing or hiding of a window, from a command or from
// the window system, goes to every page as the window visibility event. Neither window can be
// made smaller than the page's layout fits. Main thread only.
#pragma once

#include "corvella/host/gtk/gtk_page_bridge.h"
#include "corvella/host/platform/window_facility.h"

#include <gtk/gtk.h>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace corvella::host {

// Creates the windows of `kWindows` in `app`, in order, with views from `bridge`.
// REQUIRES: `app` has started up (registered); `bridge` outlives the windows.
void create_app_windows(GtkApplication* app, GtkPageBridge& bridge);

// The window of `app` carrying `label`, or nullptr.
[[nodiscard]] GtkWindow* find_app_window(GtkApplication* app, std::string_view label);

// A GTK window seen through the facility; its operations fail once the window is destroyed.
class GtkAppWindow final : public AppWindow {
public:
  explicit GtkAppWindow(GtkWindow* window);
  ~GtkAppWindow() override;
  GtkAppWindow(const GtkAppWindow&) = delete;
  GtkAppWindow& operator=(const GtkAppWindow&) = delete;

  std::expected<bool, std::string> is_visible() override;
  std::expected<void, std::string> show() override;
  std::expected<void, std::string> hide() override;
  std::expected<void, std::string> set_focus() override;

  [[nodiscard]] GtkWindow* window() const { return window_; }

private:
  std::expected<void, std::string> apply(void (*operation)(GtkWindow*));

  GtkWindow* window_; // cleared by GLib when the window is finalised
};

class GtkWindowFacility final : public WindowFacility {
public:
  // Borrows `app`, which must outlive the facility.
  explicit GtkWindowFacility(GtkApplication* app) : app_(app) {}

  // The application's window with `label`, or null once it was closed for good.
  AppWindow* find_window(std::string_view label) override;

private:
  GtkApplication* const app_;
  std::map<std::string, std::unique_ptr<GtkAppWindow>, std::less<>> windows_;
};

} // namespace corvella::host
