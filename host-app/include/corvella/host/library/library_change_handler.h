// What the folder watcher does with each notification: every created or modified song file
// under the root is imported at once over a connection of its own, with its paths written for
// the catalog's library folder (see library_folder.h: the watched folder, unless a scan of
// another folder made that one the library folder since), and announced with
// "library-file-added"; a file that cannot be imported, and the watcher's own errors, are
// announced with "library-watcher-error". Other kinds of events, folders and files that are no
// song files pass without a word. No debouncing: each notification is handled as it comes.
//
// Runs on the watcher's thread and takes no lock of the host; it owns copies of the root and
// the database path, a handle of the application and its own catalog connection. The
// connection is opened (and the schema ensured) at the first import and kept for the next ones,
// which then find its statements prepared and the catalog's pages in its cache, and the count of
// songs kept up to date rather than taken whole per file; a failure closes it, so the next file
// opens the database afresh, and so does a catalog file removed or replaced since it was opened. A
// copy starts without a connection.
#pragma once

#include "corvella/catalog/connection.h"
#include "corvella/catalog/song.h"
#include "corvella/catalog/song_count.h"
#include "corvella/host/platform/app_handle.h"
#include "corvella/host/platform/folder_watcher.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace corvella::host {

class LibraryChangeHandler {
public:
  LibraryChangeHandler(AppHandle app, std::filesystem::path root, std::filesystem::path db_path)
      : app_(app), root_(std::move(root)), db_path_(std::move(db_path)) {}
  LibraryChangeHandler(const LibraryChangeHandler& other)
      : LibraryChangeHandler(other.app_, other.root_, other.db_path_) {}
  LibraryChangeHandler(LibraryChangeHandler&&) = default;
  LibraryChangeHandler& operator=(const LibraryChangeHandler&) = delete;
  LibraryChangeHandler& operator=(LibraryChangeHandler&&) = delete;

  void operator()(const FolderNotification& notification);

private:
  void import_file(const std::filesystem::path& path);
  // Writes the entry's paths for the catalog's library folder, imports it and counts the
  // catalog's rows; the failure's text otherwise.
  std::expected<std::int64_t, std::string> import_entry(catalog::SongEntry& entry);
  void drop_connection();

  AppHandle app_;
  std::filesystem::path root_;
  std::filesystem::path db_path_;
  std::optional<catalog::Connection> conn_; // open between imports; none after a failure
  catalog::SongCount count_;                // of conn_
};

} // namespace corvella::host
