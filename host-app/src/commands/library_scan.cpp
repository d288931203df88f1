#include "corvella/host/commands/library_scan.h"

#include "corvella/catalog/import.h"
#include "corvella/catalog/scanner.h"
#include "corvella/catalog/schema.h"
#include "corvella/catalog/song_queries.h"
#include "corvella/host/library/app_settings.h"
#include "corvella/host/library/catalog_connection.h"
#include "corvella/host/library/library_events.h"
#include "corvella/host/library/library_folder.h"
#include "corvella/host/library/library_turn.h"
#include "corvella/support/utf8.h"

#include <fmt/format.h>
#include <functional>
#include <future>
#include <thread>
#include <utility>

namespace corvella::host {

namespace {

std::unexpected<std::string> wrapped(std::string_view what, std::string_view text) {
  return std::unexpected(fmt::format("{}: {}", what, text));
}

} // namespace

std::expected<ScanResult, std::string> run_scan_job(const std::filesystem::path& library_folder,
                                                    const std::filesystem::path& db_path,
                                                    AppHandle app,
                                                    const std::function<void()>& on_saved) {
  const std::filesystem::path folder = resolved_folder(library_folder);
  // Its place among the library's jobs, taken as it is asked for.
  LibraryTicket ticket = take_library_ticket(LibraryJob::Scan, folder);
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
  // No change of folder moves the stored paths while the import writes them.
  auto turn = wait_for_library_turn(app, std::move(ticket));
  if (!turn) {
    return wrapped("Scan error", turn.error()); // a scan gives way to no job: not reached
  }
  const std::string folder_text = support::utf8_lossy(folder.native());
  app.emit(kScanProgressEvent, scan_progress_payload(folder_text, found, 0, "importing"));
  // Each transaction writes for the catalog's folder as it is then (this folder, saved with the
  // first rows, when none is saved yet): an import that stops part way leaves every song it
  // committed leading to its file.
  if (auto imported = catalog::insert_songs_batch(
          *db, *entries, paths_for_saved_folder(folder, WhenNoneSaved::SaveScanned));
      !imported) {
    return wrapped("Import error", imported.error().message());
  }
  // The folder is saved with every stored path moved to it, so a rescan of a parent folder
  // finds the rows of its subfolder's scan.
  if (auto saved = make_library_folder(*db, folder, on_saved); !saved) {
    return wrapped("Library path save error", saved.error());
  }
  turn->release();
  const std::int64_t total = catalog::get_song_count(*db).value_or(0);
  app.emit(kScanProgressEvent, scan_progress_payload(folder_text, found, found, "done"));
  return ScanResult{found, total};
}

namespace commands {

std::expected<ScanResult, std::string> scan_library_cmd(Guarded<LibraryWatcherState>& watcher_state,
                                                        Guarded<DbState>& db, AppHandle app,
                                                        std::string_view library_path) {
  const auto is_folder = require_directory(std::filesystem::path(library_path));
  if (!is_folder) {
    return std::unexpected(is_folder.error());
  }
  const std::filesystem::path& folder = *is_folder;
  const std::filesystem::path db_path = db.lock()->db_path;

  // The one-result channel: a job that ends without sending breaks the promise.
  std::promise<std::expected<ScanResult, std::string>> result_tx;
  auto result_rx = result_tx.get_future();
  // The folder becomes the current one as soon as it is saved: from then on the stored paths are
  // written for it.
  const auto now_current = [&watcher_state, folder] {
    watcher_state.lock()->library_path = folder;
  };
  std::thread job([folder, db_path, app, now_current, tx = std::move(result_tx)]() mutable {
    try {
      tx.set_value(run_scan_job(folder, db_path, app, now_current));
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
  return result;
}

} // namespace commands

} // namespace corvella::host
