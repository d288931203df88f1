#include "corvella/host/commands/library_scan.h"

#include "corvella/catalog/folder_change.h"
#include "corvella/catalog/import.h"
#include "corvella/catalog/path_rebase.h"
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

std::expected<ScanResult, std::string> run_scan_job(LibraryRequest request,
                                                    const std::filesystem::path& db_path,
                                                    AppHandle app,
                                                    const std::function<void()>& on_saved) {
  const std::filesystem::path& folder = request.folder;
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
  auto turn = wait_for_library_turn(app, std::move(request.ticket));
  if (!turn) {
    return wrapped("Scan error", turn.error()); // a scan gives way to no job: not reached
  }
  // The folder may have gone while the scan waited for its turn: then what its walk found is
  // not imported.
  if (auto still = recheck_folder(request); !still) {
    return std::unexpected(std::move(still.error()));
  }
  const std::string folder_text = support::utf8_lossy(folder.native());
  app.emit(kScanProgressEvent, scan_progress_payload(folder_text, found, 0, "importing"));
  // The import: each transaction writes for the catalog's folder as it is then (this folder,
  // saved with the first rows, when none is saved yet), so an import that stops part way leaves
  // every song it committed leading to its file.
  if (auto imported = catalog::insert_songs_batch(
          *db, *entries, catalog::ScannedFolder{folder, catalog::WhenNoneSaved::SaveScanned});
      !imported) {
    return wrapped("Import error", imported.error().message());
  }
  // Then the folder becomes the library folder with every stored path moved to it, so a rescan
  // of a parent folder finds the rows of its subfolder's scan: every stored path made full with
  // the folder saved with the last, the folder made the current one, the paths under it made
  // relative to it (see corvella/catalog/folder_change.h).
  if (auto full = catalog::save_folder_with_full_paths(*db, folder); !full) {
    return wrapped("Library path save error", full.error().detail);
  }
  if (on_saved) {
    on_saved();
  }
  if (auto relative = catalog::make_paths_relative_to_saved_folder(*db); !relative) {
    return wrapped("Library path save error", relative.error().detail);
  }
  turn->release();
  const std::int64_t total = catalog::get_song_count(*db).value_or(0);
  app.emit(kScanProgressEvent, scan_progress_payload(folder_text, found, found, "done"));
  return ScanResult{found, total};
}

namespace commands {

std::expected<ScanResult, std::string> scan_library_cmd(LibraryRequest request,
                                                        Guarded<LibraryWatcherState>& watcher_state,
                                                        Guarded<DbState>& db, AppHandle app) {
  const std::filesystem::path folder = request.folder;
  const std::filesystem::path db_path = db.lock()->db_path;

  // The one-result channel: a job that ends without sending breaks the promise.
  std::promise<std::expected<ScanResult, std::string>> result_tx;
  auto result_rx = result_tx.get_future();
  // The folder becomes the current one as soon as it is saved: from then on the stored paths are
  // written for it.
  const auto now_current = [&watcher_state, folder] {
    watcher_state.lock()->library_path = folder;
  };
  std::thread job([request = std::move(request), db_path, app, now_current,
                   tx = std::move(result_tx)]() mutable {
    try {
      tx.set_value(run_scan_job(std::move(request), db_path, app, now_current));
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
