#include "corvella/host/commands/library_watcher_commands.h"

#include "corvella/host/library/catalog_connection.h"
#include "corvella/host/library/library_change_handler.h"
#include "corvella/host/library/library_folder.h"
#include "corvella/host/library/library_turn.h"
#include "corvella/support/utf8.h"

#include <future>
#include <stop_token>
#include <utility>

namespace corvella::host::commands {

namespace {

// A watcher that, as it is destroyed, first asks its handler to stop waiting (an import waiting
// for the catalog's lock), then stops the watcher, which waits for the handler's call to return.
class StoppingWatcher final : public FolderWatcher {
public:
  StoppingWatcher(std::stop_source stop, std::unique_ptr<FolderWatcher> watcher)
      : stop_(std::move(stop)), watcher_(std::move(watcher)) {}
  StoppingWatcher(const StoppingWatcher&) = delete;
  StoppingWatcher& operator=(const StoppingWatcher&) = delete;
  ~StoppingWatcher() override { stop_.request_stop(); }

  std::expected<void, std::string> watch(const std::filesystem::path& folder) override {
    return watcher_->watch(folder);
  }
  bool running() const override { return watcher_->running(); }

private:
  std::stop_source stop_;
  std::unique_ptr<FolderWatcher> watcher_; // destroyed before `stop_`, after the stop is asked
};

} // namespace

std::expected<void, std::string> start_library_watcher(Guarded<LibraryWatcherState>& watcher_state,
                                                       Guarded<DbState>& db, AppHandle app,
                                                       std::string_view library_path,
                                                       const FolderWatcherFactory& make_watcher) {
  const std::filesystem::path given(library_path);
  const auto is_folder = require_directory(given);
  if (!is_folder) {
    return std::unexpected(is_folder.error());
  }
  const std::filesystem::path& folder = *is_folder;
  // Its place among the library's jobs, taken as it is asked for.
  LibraryTicket ticket = take_library_ticket(LibraryJob::FolderChange, folder);
  const std::filesystem::path db_path = db.lock()->db_path;
  std::stop_source stop;
  auto made = make_watcher(LibraryChangeHandler(app, folder, db_path, stop.get_token()));
  if (!made) {
    return std::unexpected(std::move(made.error()));
  }
  std::unique_ptr<FolderWatcher> watcher =
      std::make_unique<StoppingWatcher>(std::move(stop), std::move(*made));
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
    auto locked = watcher_state.lock();
    previous = std::exchange(locked->watcher, std::move(watcher));
    locked->library_path = folder;
  };
  {
    // No import writes while the stored paths move to the folder.
    auto turn = wait_for_library_turn(app, std::move(ticket));
    if (!turn) {
      return std::unexpected(std::move(turn.error()));
    }
    // The folder may have gone while the change waited for its turn.
    if (auto still = require_directory(given); !still) {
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
