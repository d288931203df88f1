#include "corvella/host/commands/library_watcher_commands.h"

#include "corvella/host/library/catalog_connection.h"
#include "corvella/host/library/library_change_handler.h"
#include "corvella/host/library/library_folder.h"
#include "corvella/support/utf8.h"

#include <utility>

namespace corvella::host::commands {

namespace {

// Makes the folder the library folder (the "library_path" setting, with the songs' stored paths
// rewritten for it) over a connection of its own.
std::expected<void, std::string> save_folder_setting(const std::filesystem::path& db_path,
                                                     const std::filesystem::path& folder) {
  auto db = open_initialized_catalog(db_path);
  if (!db) {
    return std::unexpected(std::move(db.error()));
  }
  return make_library_folder(*db, folder);
}

} // namespace

std::expected<void, std::string> start_library_watcher(Guarded<LibraryWatcherState>& watcher_state,
                                                       Guarded<DbState>& db, AppHandle app,
                                                       std::string_view library_path,
                                                       const FolderWatcherFactory& make_watcher) {
  const std::filesystem::path folder(library_path);
  if (auto is_folder = require_directory(folder); !is_folder) {
    return is_folder;
  }
  const std::filesystem::path db_path = db.lock()->db_path;
  auto watcher = make_watcher(LibraryChangeHandler(app, folder, db_path));
  if (!watcher) {
    return std::unexpected(std::move(watcher.error()));
  }
  if (auto watching = (*watcher)->watch(folder); !watching) {
    return watching;
  }
  if (auto saved = save_folder_setting(db_path, folder); !saved) {
    return saved;
  }
  std::unique_ptr<FolderWatcher> previous;
  {
    auto locked = watcher_state.lock();
    previous = std::exchange(locked->watcher, std::move(*watcher));
    locked->library_path = folder;
  }
  // The replaced watcher stops here, after the new one already runs.
  previous.reset();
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
