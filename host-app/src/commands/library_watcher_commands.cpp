#include "corvella/host/commands/library_watcher_commands.h"

#include "corvella/catalog/folder_change.h"
#include "corvella/host/library/catalog_connection.h"
#include "corvella/host/library/library_turn.h"
#include "corvella/host/library/library_watcher.h"
#include "corvella/support/utf8.h"

#include <memory>
#include <utility>

namespace corvella::host::commands {

namespace {

// A watcher of `folder` made by `make_watcher`, with its watch set up, whose handler imports
// what changes there into the catalog at `db_path`; it says nothing to the windows until it
// takes over.
std::expected<std::unique_ptr<LibraryWatcher>, std::string>
watch_folder(AppHandle app, const std::filesystem::path& folder,
             const std::filesystem::path& db_path, const FolderWatcherFactory& make_watcher,
             const catalog::ConnectionOptions& catalog_options) {
  auto watcher = LibraryWatcher::make(app, folder, db_path, make_watcher, catalog_options);
  if (!watcher) {
    return std::unexpected(std::move(watcher.error()));
  }
  if (auto watching = (*watcher)->watch(folder); !watching) {
    return std::unexpected(std::move(watching.error()));
  }
  return watcher;
}

// The new watcher replaces the held one and `folder` becomes the current library folder; from
// then on the new watcher speaks to the windows. The replaced watcher, still running, is handed
// back.
std::unique_ptr<FolderWatcher> take_over(Guarded<LibraryWatcherState>& watcher_state,
                                         std::unique_ptr<LibraryWatcher> watcher,
                                         const std::filesystem::path& folder) {
  watcher->take_over();
  auto locked = watcher_state.lock();
  locked->library_path = folder;
  return std::exchange(locked->watcher, std::move(watcher));
}

} // namespace

std::expected<void, std::string>
start_library_watcher(LibraryRequest request, Guarded<LibraryWatcherState>& watcher_state,
                      Guarded<DbState>& db, AppHandle app, const FolderWatcherFactory& make_watcher,
                      const catalog::ConnectionOptions& catalog_options) {
  const std::filesystem::path& folder = request.folder;
  const std::filesystem::path db_path = db.lock()->db_path;
  auto conn = open_initialized_catalog(db_path);
  if (!conn) {
    return std::unexpected(std::move(conn.error()));
  }
  // 1. The library's turn: no import of a scan writes while the stored paths move.
  auto turn = wait_for_library_turn(app, std::move(request.ticket));
  if (!turn) {
    return std::unexpected(std::move(turn.error()));
  }
  // The folder may have gone while the change waited for its turn.
  if (auto still = recheck_folder(request); !still) {
    return std::unexpected(std::move(still.error()));
  }
  // 2. The watch, set up before anything is saved: a folder that cannot be watched changes
  // nothing.
  auto watcher = watch_folder(app, folder, db_path, make_watcher, catalog_options);
  if (!watcher) {
    return std::unexpected(std::move(watcher.error()));
  }
  // 3. Every stored path made full, the folder saved with the last of them.
  if (auto full = catalog::save_folder_with_full_paths(*conn, folder); !full) {
    return std::unexpected(std::move(full.error().detail));
  }
  // 4. The take-over: from here on the stored paths are written for the folder.
  std::unique_ptr<FolderWatcher> replaced = take_over(watcher_state, std::move(*watcher), folder);
  // 5. The paths under the folder made relative to it.
  auto relative = catalog::make_paths_relative_to_saved_folder(*conn);
  turn->release();
  // Last, the replaced watcher stops, after the new one already runs.
  replaced.reset();
  if (!relative) {
    return std::unexpected(std::move(relative.error().detail));
  }
  return {};
}

std::expected<void, std::string> stop_library_watcher(Guarded<LibraryWatcherState>& watcher_state) {
  std::unique_ptr<FolderWatcher> stopped;
  {
    auto locked = watcher_state.lock();
    stopped = std::move(locked->watcher);
    locked->library_path.reset();
  }
  return {};
}

LibraryWatcherStatus get_library_watcher_status(Guarded<LibraryWatcherState>& watcher_state) {
  auto locked = watcher_state.lock();
  LibraryWatcherStatus status;
  // A watcher whose folder went away has stopped by itself and no longer counts.
  status.running = locked->watcher != nullptr && locked->watcher->running();
  if (locked->library_path) {
    status.library_path = support::utf8_lossy(locked->library_path->native());
  }
  return status;
}

} // namespace corvella::host::commands
