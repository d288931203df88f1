// What the folder watcher does with each notification: every created or modified song file
// under the root is imported at once over a connection of its own and announced with
// "library-file-added"; a file that cannot be imported, and the watcher's own errors, are
// announced with "library-watcher-error". Other kinds of events, folders and files that are no
// song files pass without a word. No debouncing: each notification is handled as it comes.
//
// Runs on the watcher's thread and takes no lock of the host; it owns copies of the root and
// the database path and a handle of the application. Copyable.
#pragma once

#include "corvella/host/platform/app_handle.h"
#include "corvella/host/platform/folder_watcher.h"

#include <filesystem>

namespace corvella::host {

class LibraryChangeHandler {
public:
  LibraryChangeHandler(AppHandle app, std::filesystem::path root, std::filesystem::path db_path)
      : app_(app), root_(std::move(root)), db_path_(std::move(db_path)) {}

  void operator()(const FolderNotification& notification) const;

private:
  void import_file(const std::filesystem::path& path) const;

  AppHandle app_;
  std::filesystem::path root_;
  std::filesystem::path db_path_;
};

} // namespace corvella::host
