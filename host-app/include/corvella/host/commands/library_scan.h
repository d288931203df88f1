// "scan_library_cmd": reads the whole library folder into the catalog on a scan thread of its
// own, with a connection of its own, while the interface keeps working. The thread reports
// "scan-progress" twice ("importing" with the number found, then "done"), imports the files
// with each transaction's paths written for the folder saved at its commit, and after a
// successful import makes the folder the saved library folder, moving the stored path of every
// catalogued song to it (see corvella/catalog/folder_change.h), and sends one result. The import
// and that move take their library turn (see library_turn.h): they wait for the scans and watcher
// starts asked for before, and those asked for later wait for them. The folder (as the file system
// resolves it) becomes the current library folder once it is saved, so a failed scan leaves
// relative song paths resolving against the folder they came from. Runs on a task of the
// asynchronous runtime; takes the two locks one after the other, never during the scan (the scan
// thread takes the `LibraryWatcherState` lock alone, to make the saved folder the current one).
#pragma once

#include "corvella/host/library/library_turn.h"
#include "corvella/host/platform/app_handle.h"
#include "corvella/host/state/db_state.h"
#include "corvella/host/state/guarded.h"
#include "corvella/host/state/library_watcher_state.h"
#include "corvella/support/json_codec.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <tuple>

namespace corvella::host {

struct ScanResult {
  std::uint64_t songs_imported = 0; // files found and handed to the import
  std::int64_t total_songs = 0;     // rows in the catalog afterwards, 0 when counting failed
  friend bool operator==(const ScanResult&, const ScanResult&) = default;
};

// The scan job itself, on the calling thread: its own connection on `db_path`, the import of
// every song file under the request's folder, the saved setting and the progress events;
// `on_saved` is called once the folder is saved. When its turn comes, a folder removed since it
// was asked for is refused ("Library path is not a directory: {}") and nothing changes. Other
// errors are the job's wrapped texts ("DB error: {}", "Scan error: {}", "Import error: {}", ...).
[[nodiscard]] std::expected<ScanResult, std::string>
run_scan_job(LibraryRequest request, const std::filesystem::path& db_path, AppHandle app,
             const std::function<void()>& on_saved = {});

namespace commands {

// Runs the scan job of `request` (asked for as the call was dispatched, see library_turn.h) on a
// thread of its own and waits for its one result.
[[nodiscard]] std::expected<ScanResult, std::string>
scan_library_cmd(LibraryRequest request, Guarded<LibraryWatcherState>& watcher_state,
                 Guarded<DbState>& db, AppHandle app);

} // namespace commands

} // namespace corvella::host

template <> struct corvella::support::json::Record<corvella::host::ScanResult> {
  using V = corvella::host::ScanResult;
  static constexpr std::string_view name = "ScanResult";
  static constexpr auto fields = std::make_tuple(field("songs_imported", &V::songs_imported),
                                                 field("total_songs", &V::total_songs));
};
