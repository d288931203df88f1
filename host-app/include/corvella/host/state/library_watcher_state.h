// The current library folder (the root of relative song paths) and the folder watcher that may
// run on it. Behind one mutex, always released before `DbState` is taken. A folder saved in the
// catalog is known from start-up while no watcher runs.
#pragma once

#include "corvella/host/platform/folder_watcher.h"

#include <filesystem>
#include <memory>
#include <optional>

namespace corvella::host {

struct LibraryWatcherState {
  std::unique_ptr<FolderWatcher> watcher; // none until "start_library_watcher"
  std::optional<std::filesystem::path> library_path;
};

} // namespace corvella::host
