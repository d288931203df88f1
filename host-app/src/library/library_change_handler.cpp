#include "corvella/host/library/library_change_handler.h"

#include "corvella/catalog/import.h"
#include "corvella/catalog/scanner.h"
#include "corvella/catalog/song_queries.h"
#include "corvella/host/library/catalog_connection.h"
#include "corvella/host/library/library_events.h"
#include "corvella/support/utf8.h"

#include <span>

namespace corvella::host {

namespace {

// Imports the one entry over a connection of its own (closed on return); gives the catalog's
// size afterwards or the failure's text.
std::expected<std::int64_t, std::string> import_entry(const std::filesystem::path& db_path,
                                                      const catalog::SongEntry& entry) {
  auto db = open_initialized_catalog(db_path);
  if (!db) {
    return std::unexpected(std::move(db.error()));
  }
  if (auto imported = catalog::insert_songs_batch(*db, std::span(&entry, 1)); !imported) {
    return std::unexpected(imported.error().message());
  }
  auto count = catalog::get_song_count(*db);
  if (!count) {
    return std::unexpected(count.error().message());
  }
  return *count;
}

} // namespace

void LibraryChangeHandler::operator()(const FolderNotification& notification) const {
  if (!notification) {
    app_.emit(kLibraryWatcherErrorEvent, watcher_error_payload(notification.error()));
    return;
  }
  if (notification->kind != FolderEventKind::Create &&
      notification->kind != FolderEventKind::Modify) {
    return;
  }
  for (const std::filesystem::path& path : notification->paths) {
    import_file(path);
  }
}

void LibraryChangeHandler::import_file(const std::filesystem::path& path) const {
  const auto entry = catalog::scan_single_file_in_root(root_, path);
  if (!entry) {
    return;
  }
  auto total = import_entry(db_path_, *entry);
  if (total) {
    app_.emit(kLibraryFileAddedEvent, file_added_payload(*entry, *total));
  } else {
    app_.emit(kLibraryWatcherErrorEvent,
              file_error_payload(total.error(), support::utf8_lossy(path.native())));
  }
}

} // namespace corvella::host
