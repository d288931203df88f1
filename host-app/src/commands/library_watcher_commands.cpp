#include "corvella/host/commands/library_watcher_commands.h"

#include "corvella/host/library/catalog_connection.h"
#include "corvella/host/library/library_folder.h"
#include "corvella/host/library/library_turn.h"
#include "corvella/host/library/library_watcher.h"
#include "corvella/support/utf8.h"

#include <future>
#include <utility>

namespace corvella::host::commands {

std::expected<void, std::string> start_library_watcher(LibraryRequest request,
                                                       Guarded<LibraryWatcherState>& watcher_state,
                                                       Guarded<DbState>& db, AppHandle app,
                                                       const FolderWatcherFactory& make_watcher) {
  const std::filesystem::path& folder = request.folder;
  const std::filesystem::path db_path = db.lock()->db_path;
  auto made = LibraryWatcher::make(app, folder, db_path, make_watcher);
  if (!made) {
    return std::unexpected(std::move(made.error()));
  }
  std::unique_ptr<LibraryWatcher> watcher = std::move(*made);
  // The watch lists every folder of the library as it is set up: that happens while the stored
  // paths move, and the folder is saved once it is in place. (Dropped before the watcher, this
  // waits for the set-up to end.)
  std::future<std::expected<void, std::string>> watching = std::async(
      std::launch::async, [&set_up = *watcher, &folder] { return set_up.watch(folder); });
  const auto watching_now = [&] { return watching.get(); };
  auto conn = open_initialized_catalog(db_path);
  if (!conn) {
    return std::unexpected(std::move(conn.error()));
  }
  // The new watcher takes over, and the folder becomes the current one, once the folder is saved:
  // from then on the stored paths are written for it.
  std::unique_ptr<FolderWatcher> previous;
  const auto take_over = [&] {
    watcher->take_over();
    auto locked = watcher_state.lock();
    previous = std::exchange(locked->watcher, std::move(watcher));
    locked->library_path = folder;
  };
  {
    // No import writes while the stored paths move to the folder.
    auto turn = wait_for_library_turn(app, std::move(request.ticket));
    if (!turn) {
      return std::unexpected(std::move(turn.error()));
    }
    // The folder may have gone while the change waited for its turn.
    if (auto still = recheck_folder(request); !still) {
      return std::unexpected(std::move(still.error()));
    }
    if (auto saved = make_library_folder(*conn, folder, take_over, watching_now); !saved) {
      return saved;
    }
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
