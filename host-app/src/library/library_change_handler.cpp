/*
 * Applies folder-watcher notifications to the catalog. Created or modified files are scanned and
 * imported one at a time, removals update the CD+G pairing record, and a missed interval rescans
 * the folder and imports whatever the catalog lacks. All catalog work goes through with_retries on
 * one cached connection, which retries lock timeouts every kRetryPause until a stop is requested.
 * Each outcome is emitted to the app as a library event.
 */
#include "corvella/host/library/library_change_handler.h"

#include "corvella/catalog/import.h"
#include "corvella/catalog/scanner.h"
#include "corvella/catalog/uncatalogued.h"
#include "corvella/host/library/catalog_connection.h"
#include "corvella/host/library/library_events.h"
#include "corvella/support/file_name.h"
#include "corvella/support/unicode_text.h"
#include "corvella/support/utf8.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <span>

namespace corvella::host {

namespace {

namespace fs = std::filesystem;

// The pause between two tries of an import that waited out the busy timeout.
constexpr auto kRetryPause = std::chrono::milliseconds(100);

// Compares the file name's extension without regard to case, so "Song.MP3" matches.
bool is_mp3(const fs::path& path) {
  return support::equal_ignoring_case(support::extension_of(support::file_name_of(path.native())),
                                      "mp3");
}

// Sleeps `pause`, or less when `stop` is asked for meanwhile.
void pause_unless_stopped(std::chrono::milliseconds pause, const std::stop_token& stop) {
  // Nothing ever notifies this local condition variable, and the predicate is always false, so the
  // wait ends only when the pause runs out or the stop token is signalled.
  std::mutex mutex;
  std::condition_variable_any woken;
  std::unique_lock lock(mutex);
  [[maybe_unused]] const bool stopped = woken.wait_for(lock, stop, pause, [] { return false; });
}

} // namespace

template <class T>
std::expected<T, LibraryChangeHandler::Failure>
LibraryChangeHandler::on_connection(const CatalogWork<T>& work) {
  // The connection is also dropped when its file was replaced, which clears count_ as well.
  if (conn_ && conn_->file_replaced()) {
    drop_connection();
  }
  if (!conn_) {
    auto opened = open_initialized_catalog(db_path_, options_);
    if (!opened) {
      return std::unexpected(Failure{std::move(opened.error())});
    }
    conn_.emplace(std::move(*opened));
  }
  auto done = work(*conn_);
  if (!done) {
    // A lock timeout keeps the connection, so the retry runs on the same one.
    const bool lock_timeout = catalog::is_lock_timeout(done.error());
    // After any other failure the connection is dropped, so the next file starts on a fresh one.
    if (!lock_timeout) {
      drop_connection();
    }
    return std::unexpected(Failure{done.error().message(), lock_timeout});
  }
  return std::move(*done);
}

template <class T>
std::expected<T, std::string> LibraryChangeHandler::with_retries(const CatalogWork<T>& work) {
  for (;;) {
    auto done = on_connection(work);
    if (done) {
      return std::move(*done);
    }
    // Only lock timeouts are retried, and not once a stop has been requested.
    if (!done.error().lock_timeout || stop_.stop_requested()) {
      return std::unexpected(std::move(done.error().text));
    }
    pause_unless_stopped(kRetryPause, stop_);
  }
}

void LibraryChangeHandler::drop_connection() {
  conn_.reset();
  // count_ is cleared together with the connection it was used with.
  count_ = {};
}

void LibraryChangeHandler::operator()(const FolderNotification& notification) {
  if (stop_.stop_requested()) {
    return; // the watcher is being stopped: nothing more is imported
  }
  if (!notification) {
    app_.emit(kLibraryWatcherErrorEvent, watcher_error_payload(notification.error()));
    return;
  }
  switch (notification->kind) {
  case FolderEventKind::Create:
  case FolderEventKind::Modify:
    for (const fs::path& path : notification->paths) {
      if (stop_.stop_requested()) {
        return;
      }
      import_file(path);
      // A CD+G file that arrived after its song pairs it now.
      for (const fs::path& song : cdg_names_.arrived(path)) {
        import_file(song);
      }
    }
    return;
  case FolderEventKind::Remove:
    for (const fs::path& path : notification->paths) {
      cdg_names_.removed(path);
    }
    return;
  case FolderEventKind::Missed:
    for (const fs::path& folder : notification->paths) {
      if (stop_.stop_requested()) {
        return;
      }
      catch_up(folder);
    }
    return;
  default:
    return;
  }
}

void LibraryChangeHandler::import_file(const fs::path& path) {
  const bool mp3 = is_mp3(path);
  // MP3 files are scanned with the CD+G name recorded for that song; other files are scanned
  // alone. A file the scan gives no entry for is skipped without an event.
  const auto entry = mp3 ? catalog::scan_single_file_in_root(root_, path, cdg_names_.for_song(path))
                         : catalog::scan_single_file_in_root(root_, path);
  if (!entry) {
    return;
  }
  // Written for the catalog's library folder as it is in the import's transaction: a scan of
  // another folder may have changed it since the watcher started. Each try writes a fresh copy,
  // since the import rewrites the paths of what it writes.
  const catalog::ScannedFolder scanned{root_};
  catalog::SongEntry written;
  auto total = with_retries<std::int64_t>(
      [&](catalog::Connection& db) -> std::expected<std::int64_t, catalog::CatalogError> {
        written = *entry;
        if (auto imported = catalog::insert_songs_batch(db, std::span(&written, 1), scanned);
            !imported) {
          return std::unexpected(std::move(imported.error()));
        }
        // On success the try returns the catalog's song count, which is sent with the added file.
        return count_.get(db);
      });
  if (!total) {
    app_.emit(kLibraryWatcherErrorEvent,
              file_error_payload(total.error(), support::utf8_lossy(path.native())));
    return;
  }
  if (mp3) {
    // The pairing is recorded only after the import succeeds.
    cdg_names_.imported(path, entry->cdg_path.has_value());
  }
  app_.emit(kLibraryFileAddedEvent, file_added_payload(written, *total));
}

void LibraryChangeHandler::catch_up(const fs::path& folder) {
  const std::string folder_text = support::utf8_lossy(folder.native());
  cdg_names_.missed(folder);
  app_.emit(kLibraryCatchUpEvent, catch_up_listing_payload(folder_text));
  auto listed = catalog::scan_library_part(root_, folder, 0, stop_);
  // Checked after the listing, because a stop can cut the scan short and the partial list must not
  // be imported.
  if (stop_.stop_requested()) {
    return; // the listing was cut short: nothing of it is imported
  }
  if (!listed) {
    app_.emit(kLibraryWatcherErrorEvent, file_error_payload(listed.error().message(), folder_text));
    return;
  }
  auto caught_up = import_missing(*listed);
  if (!caught_up) {
    app_.emit(kLibraryWatcherErrorEvent, file_error_payload(caught_up.error(), folder_text));
    return;
  }
  for (const catalog::SongEntry& entry : caught_up->imported) {
    // Entries in imported are the copies made before the insert, so their file paths are still
    // relative and are joined to root_ here.
    if (const fs::path song = root_ / entry.filepath; is_mp3(song)) {
      cdg_names_.imported(song, entry.cdg_path.has_value());
    }
  }
  app_.emit(kLibraryCatchUpEvent,
            catch_up_done_payload(folder_text, caught_up->imported.size(), caught_up->total_songs));
}

std::expected<LibraryChangeHandler::CaughtUp, std::string>
LibraryChangeHandler::import_missing(const std::vector<catalog::SongEntry>& listed) {
  const catalog::ScannedFolder scanned{root_};
  return with_retries<CaughtUp>(
      [&](catalog::Connection& db) -> std::expected<CaughtUp, catalog::CatalogError> {
        // Worked out inside each try, so a retry after a lock timeout sees rows written in the
        // meantime. The insert gets a copy because it rewrites the paths of what it writes.
        auto missing = catalog::uncatalogued(db, listed, scanned);
        if (!missing) {
          return std::unexpected(std::move(missing.error()));
        }
        std::vector<catalog::SongEntry> written = *missing;
        if (auto imported = catalog::insert_songs_batch(db, written, scanned); !imported) {
          return std::unexpected(std::move(imported.error()));
        }
        auto total = count_.get(db);
        if (!total) {
          return std::unexpected(std::move(total.error()));
        }
        return CaughtUp{std::move(*missing), *total};
      });
}

} // namespace corvella::host
