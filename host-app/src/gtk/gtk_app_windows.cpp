/*
 * Builds one GTK application window per entry of kWindows, each holding a web view made by the
 * page bridge, and lets other code find those windows by label. Each window stores its label as
 * object data under kLabelKey. find_app_window scans the application's windows for that label, and
 * GtkWindowFacility caches one GtkAppWindow per label on top of that lookup. GtkAppWindow holds a
 * weak pointer, so its calls return an error instead of touching a window GTK has already
 * finalized. Every show or hide of a window is reported to the pages through the bridge.
 */
#include "corvella/host/gtk/gtk_app_windows.h"

#include "corvella/host/shell/shell_config.h"
#include "corvella/host/shell/window_events.h"

#include <fmt/format.h>
#include <string>

namespace corvella::host {

namespace {

// Key under which each window keeps its own copy of its label; find_app_window and
// report_visibility read it back.
constexpr const char* kLabelKey = "corvella-window-label";

void set_default_icon() {
  // Kept static because the pixbuf wraps this buffer with no destroy function, so the pixels must
  // outlive the default icon that holds the pixbuf.
  static const IconPixels pixels = default_window_icon();
  // Rows are kIconSize * 4 bytes long: RGB plus alpha (TRUE), 8 bits per channel.
  GdkPixbuf* icon = gdk_pixbuf_new_from_data(pixels.data(), GDK_COLORSPACE_RGB, TRUE, 8, kIconSize,
                                             kIconSize, kIconSize * 4, nullptr, nullptr);
  gtk_window_set_default_icon(icon);
  // GTK keeps its own reference to the default icon, so the one from creation is dropped here.
  g_object_unref(icon);
}

// Only the main window is connected here. Closing it quits the whole application, and returning
// TRUE stops GTK's default destroy of the window.
gboolean quit_on_close(GtkWidget*, GdkEvent*, gpointer app) {
  g_application_quit(G_APPLICATION(app));
  return TRUE;
}

// Other windows are only hidden when closed, so they keep their page and label and can be shown
// again later.
gboolean hide_on_close(GtkWidget* window, GdkEvent*, gpointer) {
  gtk_widget_hide(window);
  return TRUE;
}

// The window itself is drawn in the page's colour too: it shows before its view first draws.
void paint_page_background(GtkWidget* window) {
  // Each channel is written as two hex digits; for example, red 16, green 32 and blue 48 give
  // "#102030".
  const std::string rule =
      fmt::format("window {{ background-color: #{:02x}{:02x}{:02x}; }}", kPageBackground.red,
                  kPageBackground.green, kPageBackground.blue);
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, rule.c_str(), -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  // The style context keeps its own reference to the provider.
  g_object_unref(css);
}

// Tells every page that the window was shown or hidden, whoever did it.
void report_visibility(GtkWidget* window, gpointer bridge) {
  const auto* label = static_cast<const char*>(g_object_get_data(G_OBJECT(window), kLabelKey));
  static_cast<GtkPageBridge*>(bridge)->post_event(
      kWindowVisibilityEvent,
      window_visibility_payload(label, gtk_widget_get_visible(window) != FALSE));
}

} // namespace

void create_app_windows(GtkApplication* app, GtkPageBridge& bridge) {
  set_default_icon();
  for (const WindowConfig& config : kWindows) {
    GtkWidget* window = gtk_application_window_new(app);
    const std::string label(config.label);
    const std::string title(config.title);
    // The window owns this copy of the label, and g_free releases it when the window is finalized.
    g_object_set_data_full(G_OBJECT(window), kLabelKey, g_strdup(label.c_str()), g_free);
    gtk_window_set_title(GTK_WINDOW(window), title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), config.width, config.height);
    // Sets the smallest size the user can shrink the window to; the default size above only sets
    // where it starts.
    gtk_widget_set_size_request(window, kMinWindowWidth, kMinWindowHeight);
    paint_page_background(window);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(bridge.create_view(config.label)));
    if (config.label == kMainWindowLabel) {
      g_signal_connect(window, "delete-event", G_CALLBACK(quit_on_close), app);
    } else {
      g_signal_connect(window, "delete-event", G_CALLBACK(hide_on_close), nullptr);
    }
    // Only the child view is shown here, so each window's own visibility is still decided by
    // visible_at_start below.
    gtk_widget_show_all(gtk_bin_get_child(GTK_BIN(window)));
    // Connected before the first show, so the initial show of a window that is visible at start is
    // also reported to the pages.
    g_signal_connect(window, "show", G_CALLBACK(report_visibility), &bridge);
    g_signal_connect(window, "hide", G_CALLBACK(report_visibility), &bridge);
    if (config.visible_at_start) {
      gtk_widget_show(window);
    } else {
      gtk_widget_realize(window); // exists on the display, unmapped, its page loading
    }
  }
}

// Linear scan that returns the first window whose label matches. It returns null when no window
// has the label, and it skips windows that have no label.
GtkWindow* find_app_window(GtkApplication* app, std::string_view label) {
  for (GList* item = gtk_application_get_windows(app); item != nullptr; item = item->next) {
    const auto* window_label =
        static_cast<const char*>(g_object_get_data(G_OBJECT(item->data), kLabelKey));
    if (window_label != nullptr && label == window_label) {
      return GTK_WINDOW(item->data);
    }
  }
  return nullptr;
}

GtkAppWindow::GtkAppWindow(GtkWindow* window) : window_(window) {
  // GObject sets window_ to null when the window is finalized; is_visible and apply both check for
  // that.
  g_object_add_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
}

GtkAppWindow::~GtkAppWindow() {
  // After the window is finalized, window_ is already null and GObject has already dropped the
  // weak reference, so only a live window is unregistered.
  if (window_ != nullptr) {
    g_object_remove_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
  }
}

std::expected<bool, std::string> GtkAppWindow::is_visible() {
  if (window_ == nullptr) {
    return std::unexpected(std::string("the window was closed"));
  }
  return gtk_widget_get_visible(GTK_WIDGET(window_)) != FALSE;
}

std::expected<void, std::string> GtkAppWindow::show() {
  return apply([](GtkWindow* w) { gtk_widget_show(GTK_WIDGET(w)); });
}

std::expected<void, std::string> GtkAppWindow::hide() {
  return apply([](GtkWindow* w) { gtk_widget_hide(GTK_WIDGET(w)); });
}

std::expected<void, std::string> GtkAppWindow::set_focus() {
  return apply([](GtkWindow* w) { gtk_window_present(w); });
}

// Shared guard for show, hide and set_focus: the operation runs only while the window still
// exists.
std::expected<void, std::string> GtkAppWindow::apply(void (*operation)(GtkWindow*)) {
  if (window_ == nullptr) {
    return std::unexpected(std::string("the window was closed"));
  }
  operation(window_);
  return {};
}

// Returns null when no window has this label. Otherwise it returns the cached wrapper, rebuilding
// it when there is none or when the label now resolves to a different GtkWindow than the one
// cached, such as after a stale wrapper's pointer was nulled. windows_ owns the result, which
// lives until it is replaced for that label.
AppWindow* GtkWindowFacility::find_window(std::string_view label) {
  GtkWindow* window = find_app_window(app_, label);
  if (window == nullptr) {
    return nullptr;
  }
  auto it = windows_.find(label);
  if (it == windows_.end() || it->second->window() != window) {
    it =
        windows_.insert_or_assign(std::string(label), std::make_unique<GtkAppWindow>(window)).first;
  }
  return it->second.get();
}

} // namespace corvella::host
