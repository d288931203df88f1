#include "corvella/host/gtk/gtk_shell.h"

#include "corvella/host/shell/shell_config.h"

namespace corvella::host {

namespace {

// Not unique: copies on other catalogs run side by side under the one identifier; a second copy
// on the same catalog hands over to the first through the catalog's own bus name
// (catalog_handover.h) before it gets here.
GtkApplication* new_application() {
  const std::string id(kIdentifier);
  return gtk_application_new(id.c_str(), G_APPLICATION_NON_UNIQUE);
}

} // namespace

GtkShell::GtkShell(const AssetTable& assets)
    : app_(new_application()),
      bridge_(assets,
              [this](std::string_view name, std::string_view args, std::string_view label,
                     CommandCompletion done) {
                return handler_ && handler_(name, args, label, std::move(done));
              }),
      events_(bridge_), windows_(app_) {}

GtkShell::~GtkShell() {
  g_object_unref(app_);
}

void GtkShell::present_main_window(std::string_view startup_id) {
  GtkWindow* main = find_app_window(app_, kMainWindowLabel);
  if (main == nullptr) {
    return;
  }
  if (!startup_id.empty()) {
    gtk_window_set_startup_id(main, std::string(startup_id).c_str());
  }
  gtk_window_present(main);
}

std::expected<int, std::string> GtkShell::run() {
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = g_getenv("DISPLAY");
    return std::unexpected(std::string("cannot open display: ") +
                           (display != nullptr ? display : ""));
  }
  g_signal_connect(app_, "activate", G_CALLBACK(+[](GApplication* app, gpointer shell) {
                     create_app_windows(GTK_APPLICATION(app),
                                        static_cast<GtkShell*>(shell)->bridge_);
                   }),
                   this);
  return g_application_run(G_APPLICATION(app_), 0, nullptr);
}

} // namespace corvella::host
