#include "corvella/host/library/library_change_handler.h"

#include "corvella/catalog/import.h"
#include "corvella/catalog/scanner.h"
#include "corvella/host/library/catalog_connection.h"
#include "corvella/host/library/library_events.h"
#include "corvella/host/library/library_folder.h"
#include "corvella/support/utf8.h"

#include <span>

namespace corvella::host {

std::expected<std::int64_t, std::string>
LibraryChangeHandler::import_entry(catalog::SongEntry& entry) {
  if (conn_ && conn_->file_replaced()) {
    drop_connection();
  }
  if (!conn_) {
    auto opened = open_initialized_catalog(db_path_);
    if (!opened) {
      return std::unexpected(std::move(opened.error()));
    }
    conn_.emplace(std::move(*opened));
  }
  // After any failure the connection is dropped, so the next file starts on a fresh one.
  const auto failed = [this](const catalog::CatalogError& error) {
    drop_connection();
    return std::unexpected(error.message());
  };
  // Written for the catalog's library folder as it is in the import's transaction: a scan of
  // another folder may have changed it since the watcher started.
  if (auto imported =
          catalog::insert_songs_batch(*conn_, std::span(&entry, 1),
                                      paths_for_saved_folder(root_, WhenNoneSaved::WriteAsScanned));
      !imported) {
    return failed(imported.error());
  }
  auto count = count_.get(*conn_);
  if (!count) {
    return failed(count.error());
  }
  return *count;
}

void LibraryChangeHandler::drop_connection() {
  conn_.reset();
  count_ = {};
}

void LibraryChangeHandler::operator()(const FolderNotification& notification) {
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

void LibraryChangeHandler::import_file(const std::filesystem::path& path) {
  auto entry = catalog::scan_single_file_in_root(root_, path);
  if (!entry) {
    return;
  }
  auto total = import_entry(*entry);
  if (total) {
    app_.emit(kLibraryFileAddedEvent, file_added_payload(*entry, *total));
  } else {
    app_.emit(kLibraryWatcherErrorEvent,
              file_error_payload(total.error(), support::utf8_lossy(path.native())));
  }
}

} // namespace corvella::host
