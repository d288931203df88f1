// "scan_library_cmd": reads the whole library folder into the catalog on a scan thread of its
// own, with a connection of its own, while the interface keeps working. The thread reports
// "scan-progress" twice ("importing" with the number found, then "done"), imports the files
// with their paths written for the folder saved so far, and after a successful import makes the
// folder the saved library folder, rewriting the stored path of every catalogued song for it
// (see library_folder.h), and sends one result. The command waits for
// that result; only when it is a success does the folder become the current library folder,
// so a failed scan leaves relative song paths resolving against the folder they came from.
// Runs on a task of the asynchronous runtime; takes the two locks one after the other, never
// during the scan.
#pragma once

#include "corvella/host/platform/app_handle.h"
#include "corvella/host/state/db_state.h"
#include "corvella/host/state/guarded.h"
#include "corvella/host/state/library_watcher_state.h"
#include "corvella/support/json_codec.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <tuple>

namespace corvella::host {

struct ScanResult {
  std::uint64_t songs_imported = 0; // files found and handed to the import
  std::int64_t total_songs = 0;     // rows in the catalog afterwards, 0 when counting failed
  friend bool operator==(const ScanResult&, const ScanResult&) = default;
};

// The scan job itself, on the calling thread: its own connection on `db_path`, the import of
// every song file under `folder`, the saved setting and the progress events. Errors are the
// job's wrapped texts ("DB error: {}", "Scan error: {}", "Import error: {}", ...).
[[nodiscard]] std::expected<ScanResult, std::string>
run_scan_job(const std::filesystem::path& folder, const std::filesystem::path& db_path,
             AppHandle app);

namespace commands {

[[nodiscard]] std::expected<ScanResult, std::string>
scan_library_cmd(Guarded<LibraryWatcherState>& watcher_state, Guarded<DbState>& db, AppHandle app,
                 std::string_view library_path);

} // namespace commands

} // namespace corvella::host

template <> struct corvella::support::json::Record<corvella::host::ScanResult> {
  using V = corvella::host::ScanResult;
  static constexpr std::string_view name = "ScanResult";
  static constexpr auto fields = std::make_tuple(field("songs_imported", &V::songs_imported),
                                                 field("total_songs", &V::total_songs));
};
