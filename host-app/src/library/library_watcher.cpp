/*
 * Runs a folder watcher whose change handler emits through a HeldEventSink. That sink holds the
 * handler's events until take_over passes them on to the app. Destruction discards held events,
 * stops the handler and then destroys the watcher.
 */
#include "corvella/host/library/library_watcher.h"

#include "corvella/host/library/library_change_handler.h"

#include <utility>

namespace corvella::host {

LibraryWatcher::LibraryWatcher(AppHandle app)
    : events_(std::make_unique<HeldEventSink>(app.events())) {}

std::expected<std::unique_ptr<LibraryWatcher>, std::string>
LibraryWatcher::make(AppHandle app, const std::filesystem::path& root,
                     const std::filesystem::path& db_path, const FolderWatcherFactory& make_watcher,
                     const catalog::ConnectionOptions& options) {
  std::unique_ptr<LibraryWatcher> made(new LibraryWatcher(app));
  // The handler gets an AppHandle over the held sink, so its events wait for take_over.
  const AppHandle held(*made->events_, app.windows());
  auto watcher =
      make_watcher(LibraryChangeHandler(held, root, db_path, made->stop_.get_token(), options));
  if (!watcher) {
    return std::unexpected(std::move(watcher.error()));
  }
  made->watcher_ = std::move(*watcher);
  return made;
}

LibraryWatcher::~LibraryWatcher() {
  // Dropping comes first, so anything emitted during shutdown is discarded. The stop is requested
  // before the watcher is reset.
  events_->drop();
  stop_.request_stop();
  watcher_.reset();
}

std::expected<void, std::string> LibraryWatcher::watch(const std::filesystem::path& folder) {
  // This assumes make succeeded, so watcher_ is set.
  return watcher_->watch(folder);
}

bool LibraryWatcher::running() const {
  return watcher_->running();
}

void LibraryWatcher::take_over() {
  events_->release();
}

} // namespace corvella::host
