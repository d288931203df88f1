// What the folder watcher does with each notification: every created or modified song file
// under the root is imported at once over a connection of its own, with its paths written for
// the catalog's library folder (see corvella/catalog/import.h: the watched folder, unless a scan
// of another folder made that one the library folder since), and announced with
// "library-file-added"; a file that cannot be imported, and the watcher's own errors, are
// announced with "library-watcher-error". Other kinds of events, folders and files that are no
// song files pass without a word. No debouncing: each notification is handled as it comes.
//
// A folder whose changes the watcher missed (see folder_watcher.h) is listed again, and the songs
// there that the catalog lacks (or holds with another size or CD+G file) are imported in one go,
// announced with "library-catch-up" as the listing starts and when it is done.
//
// An import that waits out the catalog's busy timeout (another writer held the catalog that long,
// a scan's import say) is tried again until it lands, without a word. The watcher's stop (`stop`,
// asked for when the watcher is being stopped) ends all of the handler's work at once: a wait for
// the catalog, a statement running on its connection, a listing; nothing more is imported, and
// what it would still say is not heard (its watcher no longer passes its events on). An MP3 file is
// paired with its CD+G file as the scanner pairs it, with its folder's CD+G names known (see
// watched_cdg_names.h) rather than listed per file.
//
// Runs on the watcher's thread and takes no lock of the host; it owns copies of the root, the
// database path and the options its connection opens with (the host's usual ones unless a test
// shortens the busy timeout), a handle of the application and its own catalog connection. The
// connection is opened (and the schema ensured) at the first import and kept for the next ones,
// which then find its statements prepared and the catalog's pages in its cache, and the count of
// songs kept up to date rather than taken whole per file; a failure closes it, so the next file
// opens the database afresh, and so does a catalog file removed or replaced since it was opened. A
// copy starts without a connection and with nothing known of the folders.
#pragma once

#include "corvella/catalog/connection.h"
#include "corvella/catalog/song.h"
#include "corvella/catalog/song_count.h"
#include "corvella/host/library/watched_cdg_names.h"
#include "corvella/host/platform/app_handle.h"
#include "corvella/host/platform/folder_watcher.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace corvella::host {

class LibraryChangeHandler {
public:
  LibraryChangeHandler(AppHandle app, std::filesystem::path root, std::filesystem::path db_path,
                       std::stop_token stop = {}, catalog::ConnectionOptions options = {})
      : app_(app), root_(std::move(root)), db_path_(std::move(db_path)), stop_(std::move(stop)),
        options_(std::move(options)) {
    options_.stop = stop_; // a stop ends the connection's waits and statements too
  }
  LibraryChangeHandler(const LibraryChangeHandler& other)
      : LibraryChangeHandler(other.app_, other.root_, other.db_path_, other.stop_, other.options_) {
  }
  LibraryChangeHandler(LibraryChangeHandler&&) = default;
  LibraryChangeHandler& operator=(const LibraryChangeHandler&) = delete;
  LibraryChangeHandler& operator=(LibraryChangeHandler&&) = delete;

  void operator()(const FolderNotification& notification);

private:
  // One piece of catalog work on the handler's connection.
  template <class T>
  using CatalogWork = std::function<std::expected<T, catalog::CatalogError>(catalog::Connection&)>;
  // Why a piece of work failed: its text, and whether it waited out the busy timeout.
  struct Failure {
    std::string text;
    bool lock_timeout = false;
  };

  void import_file(const std::filesystem::path& path);
  // Lists `folder` and imports what the catalog lacks of it.
  void catch_up(const std::filesystem::path& folder);
  // What a listing found that the catalog lacked, imported.
  struct CaughtUp {
    std::vector<catalog::SongEntry> imported; // with their paths as listed
    std::int64_t total_songs = 0;             // the catalog's rows after
  };
  // Imports the listed songs that the catalog lacks.
  std::expected<CaughtUp, std::string>
  import_missing(const std::vector<catalog::SongEntry>& listed);
  // Runs `work`, again while it waits out the busy timeout, until the watcher stops; the
  // failure's text otherwise.
  template <class T> std::expected<T, std::string> with_retries(const CatalogWork<T>& work);
  // Runs `work`, opening the connection first when none is open; a failure other than a lock
  // timeout closes it.
  template <class T> std::expected<T, Failure> on_connection(const CatalogWork<T>& work);
  void drop_connection();

  AppHandle app_;
  std::filesystem::path root_;
  std::filesystem::path db_path_;
  std::stop_token stop_;
  catalog::ConnectionOptions options_;
  std::optional<catalog::Connection> conn_; // open between imports; none after a failure
  catalog::SongCount count_;                // of conn_
  WatchedCdgNames cdg_names_;
};

} // namespace corvella::host
