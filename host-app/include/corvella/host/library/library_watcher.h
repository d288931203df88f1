// The library folder's watcher as the host runs it: a platform watcher (folder_watcher.h) whose
// notifications go to the library's change handler (library_change_handler.h), which imports
// and announces what changes under the folder.
//
// A change of folder makes its watcher before it has taken over from the library's running
// watcher, and may still fail: until `take_over`, the watcher's events are held (none reaches
// the windows; see held_event_sink.h), and a watcher dropped before that has said nothing.
// Dropping it first silences its events and asks its handler to stop waiting (an import waiting
// for the catalog's lock ends), then stops the platform watcher.
//
// Made and dropped on any one thread at a time; the handler runs on the platform watcher's.
#pragma once

#include "corvella/catalog/connection.h"
#include "corvella/host/platform/app_handle.h"
#include "corvella/host/platform/folder_watcher.h"
#include "corvella/host/platform/held_event_sink.h"

#include <expected>
#include <filesystem>
#include <memory>
#include <stop_token>
#include <string>

namespace corvella::host {

class LibraryWatcher final : public FolderWatcher {
public:
  // Makes the platform watcher with `make_watcher`, its handler importing under `root` into the
  // catalog at `db_path` (over connections opened with `options`) and speaking to `app`'s windows
  // once the watcher takes over. The error is the platform watcher's text.
  [[nodiscard]] static std::expected<std::unique_ptr<LibraryWatcher>, std::string>
  make(AppHandle app, const std::filesystem::path& root, const std::filesystem::path& db_path,
       const FolderWatcherFactory& make_watcher, const catalog::ConnectionOptions& options = {});

  LibraryWatcher(const LibraryWatcher&) = delete;
  LibraryWatcher& operator=(const LibraryWatcher&) = delete;
  ~LibraryWatcher() override;

  [[nodiscard]] std::expected<void, std::string>
  watch(const std::filesystem::path& folder) override;
  [[nodiscard]] bool running() const override;

  // From now on its events reach the windows, those held since it was made first.
  void take_over();

private:
  explicit LibraryWatcher(AppHandle app);

  std::stop_source stop_;
  std::unique_ptr<HeldEventSink> events_;  // the handler's, outlives `watcher_`
  std::unique_ptr<FolderWatcher> watcher_; // destroyed first, once the stop is asked
};

} // namespace corvella::host
