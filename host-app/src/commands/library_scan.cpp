#include "corvella/host/commands/library_scan.h"

#include "corvella/catalog/import.h"
#include "corvella/catalog/scanner.h"
#include "corvella/catalog/schema.h"
#include "corvella/catalog/song_queries.h"
#include "corvella/host/library/app_settings.h"
#include "corvella/host/library/catalog_connection.h"
#include "corvella/host/library/library_events.h"
#include "corvella/host/library/library_folder.h"

#include <fmt/format.h>
#include <future>
#include <thread>
#include <utility>

namespace corvella::host {

namespace {

std::unexpected<std::string> wrapped(std::string_view what, std::string_view text) {
  return std::unexpected(fmt::format("{}: {}", what, text));
}

} // namespace

std::expected<ScanResult, std::string> run_scan_job(const std::filesystem::path& folder,
                                                    const std::filesystem::path& db_path,
                                                    AppHandle app) {
  auto db = open_catalog_connection(db_path);
  if (!db) {
    return wrapped("DB error", db.error());
  }
  if (auto schema = catalog::init_database(*db); !schema) {
    return wrapped("DB init error", schema.error().message());
  }
  if (auto settings = ensure_app_settings_table(*db); !settings) {
    return wrapped("DB settings error", settings.error());
  }
  auto entries = catalog::scan_library(folder);
  if (!entries) {
    return wrapped("Scan error", entries.error().message());
  }
  const std::uint64_t found = entries->size();
  // Written for the catalog's folder until the import is in: a failed import leaves every song
  // leading to its file from the folder that stays saved.
  write_for_saved_folder(*db, folder, *entries);
  app.emit(kScanProgressEvent, scan_progress_payload(found, 0, "importing"));
  if (auto imported = catalog::insert_songs_batch(*db, *entries); !imported) {
    return wrapped("Import error", imported.error().message());
  }
  // The folder is saved with every stored path rewritten for it, so a rescan of a parent folder
  // finds the rows of its subfolder's scan.
  if (auto saved = make_library_folder(*db, folder); !saved) {
    return wrapped("Library path save error", saved.error());
  }
  const std::int64_t total = catalog::get_song_count(*db).value_or(0);
  app.emit(kScanProgressEvent, scan_progress_payload(found, found, "done"));
  return ScanResult{found, total};
}

namespace commands {

std::expected<ScanResult, std::string> scan_library_cmd(Guarded<LibraryWatcherState>& watcher_state,
                                                        Guarded<DbState>& db, AppHandle app,
                                                        std::string_view library_path) {
  const std::filesystem::path folder(library_path);
  if (auto is_folder = require_directory(folder); !is_folder) {
    return std::unexpected(std::move(is_folder.error()));
  }
  const std::filesystem::path db_path = db.lock()->db_path;

  // The one-result channel: a job that ends without sending breaks the promise.
  std::promise<std::expected<ScanResult, std::string>> result_tx;
  auto result_rx = result_tx.get_future();
  std::thread job([folder, db_path, app, tx = std::move(result_tx)]() mutable {
    try {
      tx.set_value(run_scan_job(folder, db_path, app));
    } catch (...) {
      // A job that fails by throwing ends without a result: the promise breaks.
    }
  });
  std::expected<ScanResult, std::string> result;
  try {
    result = result_rx.get();
  } catch (const std::future_error&) {
    result = std::unexpected(std::string("Scan thread error: receiving on a closed channel"));
  }
  // The job ends right after its result (its connection is closed before it sends).
  job.join();
  if (result) {
    watcher_state.lock()->library_path = folder;
  }
  return result;
}

} // namespace commands

} // namespace corvella::host
