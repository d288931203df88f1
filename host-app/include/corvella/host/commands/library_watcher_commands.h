// The folder watcher's commands: start one on a folder (replacing a running one), stop it, and
// report whether one runs and what the current library folder is. The start runs on a task of
// the asynchronous runtime, since moving the stored paths to a new folder takes a while with a
// large catalog; the others on the main thread. The `DbState` lock is held only to copy the
// database path and the `LibraryWatcherState` lock only for the swap, never both at once.
#pragma once

#include "corvella/catalog/connection.h"
#include "corvella/host/library/library_turn.h"
#include "corvella/host/platform/app_handle.h"
#include "corvella/host/platform/folder_watcher.h"
#include "corvella/host/state/db_state.h"
#include "corvella/host/state/guarded.h"
#include "corvella/host/state/library_watcher_state.h"
#include "corvella/support/json_codec.h"

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

namespace corvella::host {

struct LibraryWatcherStatus {
  bool running = false; // a watcher is held and has not stopped by itself (its folder went away)
  std::optional<std::string> library_path; // lossy text; null when none
  friend bool operator==(const LibraryWatcherStatus&, const LibraryWatcherStatus&) = default;
};

namespace commands {

// Starts a watcher made by `make_watcher` on the request's folder (asked for as the call was
// dispatched, see library_turn.h), importing every song file created or changed under it from then
// on (files already there are not scanned). In its library turn (see library_turn.h: it waits for
// the library jobs asked for before it, and gives way to a later start asked for before its turn
// began, answering `superseded_error`'s text), in this order: a folder gone meanwhile is refused
// as at the start; the watch is set up; the folder is saved as the stored setting with every
// stored path made full (the first step of the catalog's change of folder, see
// corvella/catalog/folder_change.h); the new watcher replaces the held one and the folder becomes
// the current library folder; the paths under it are made relative to it (the second step). So a
// start that fails before the folder is saved leaves the setting, the folder and any running
// watcher as they were, and says nothing of its watcher to the windows. The handler's catalog
// connections open with `catalog_options` (the usual ones unless a test shortens the busy
// timeout).
[[nodiscard]] std::expected<void, std::string>
start_library_watcher(LibraryRequest request, Guarded<LibraryWatcherState>& watcher_state,
                      Guarded<DbState>& db, AppHandle app, const FolderWatcherFactory& make_watcher,
                      const catalog::ConnectionOptions& catalog_options = {});

// Stops any watcher and clears the current folder; the stored setting stays.
[[nodiscard]] std::expected<void, std::string>
stop_library_watcher(Guarded<LibraryWatcherState>& watcher_state);

[[nodiscard]] LibraryWatcherStatus
get_library_watcher_status(Guarded<LibraryWatcherState>& watcher_state);

} // namespace commands
} // namespace corvella::host

template <> struct corvella::support::json::Record<corvella::host::LibraryWatcherStatus> {
  using V = corvella::host::LibraryWatcherStatus;
  static constexpr std::string_view name = "LibraryWatcherStatus";
  static constexpr auto fields = std::make_tuple(field("running", &V::running),
                                                 optional_field("library_path", &V::library_path));
};
