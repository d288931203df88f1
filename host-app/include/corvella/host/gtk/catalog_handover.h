// The hand-over between two copies of the program on one catalog, over the desktop session's
// D-Bus: the copy that runs the show owns a bus name made from its catalog folder and answers
// "Present" by bringing its main window forward; a copy started later on the same catalog asks
// it to, and ends. Copies on other catalogs have other names, so they never meet here. The
// application's own identifier stays unique-free (every copy registers it as non-unique).
//
// Main thread only. "Present" calls are answered on the main loop, so they wait until it runs.
#pragma once

#include <filesystem>
#include <functional>
#include <gio/gio.h>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace corvella::host {

// The bus name of the show on the catalog in `folder` (made absolute and canonical first):
// "com.corvella.karaoke.Catalog_" and the SHA-256 of the folder's path in hexadecimal.
[[nodiscard]] std::string catalog_bus_name(const std::filesystem::path& folder);

// Asks the copy that owns `bus_name` on this session's bus to present its main window, passing
// on this start's startup-notification id (empty when there is none). True once it answered;
// false without a session bus, when nobody owns the name, or when no answer came in time.
[[nodiscard]] bool ask_to_present(const std::string& bus_name, std::string_view startup_id);

// The name owned by the running show, with the object that answers "Present".
class CatalogHandover {
public:
  using Present = std::function<void(std::string_view startup_id)>;

  enum class Owning { Owned, TakenByAnother, NoBus };

  // Serves the object and asks for `bus_name`; nothing is owned unless the answer is Owned.
  [[nodiscard]] static std::pair<std::unique_ptr<CatalogHandover>, Owning>
  own(const std::string& bus_name);

  ~CatalogHandover();
  CatalogHandover(const CatalogHandover&) = delete;
  CatalogHandover& operator=(const CatalogHandover&) = delete;

  // What a "Present" call does; until it is set, calls are answered without doing anything.
  void on_present(Present present) { present_ = std::move(present); }

private:
  CatalogHandover() = default;
  static void on_call(GDBusConnection*, const char*, const char*, const char*, const char*,
                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self);

  GDBusConnection* bus_ = nullptr; // a reference of the process's session bus connection
  unsigned registration_ = 0;      // of the object, 0 when none
  Present present_;
};

} // namespace corvella::host
