// One show per catalog. The catalog lives in the working folder, so two copies of the program
// started in one folder would run two shows on the same files; copies started in different
// folders run their own shows side by side. Before anything touches the catalog, start-up takes
// the catalog's lock (catalog_lock.h). When another copy holds it, this copy asks that one over
// the session bus to bring its main window forward (catalog_handover.h) and ends with status 0;
// where that cannot work (no session bus, a copy in another session or of another user) it
// writes "Corvella Karaoke is already running with the catalog in {folder}" to standard error and
// ends with kAlreadyRunningExitStatus. When something stands at the lock file's name that cannot
// be locked, it writes "Corvella Karaoke cannot lock the catalog in {folder}: {reason}" and ends
// with kCannotLockExitStatus, having touched nothing. Main thread, first thing at start-up.
#pragma once

#include "corvella/host/gtk/catalog_handover.h"
#include "corvella/host/platform/catalog_lock.h"

#include <memory>
#include <string>
#include <string_view>

namespace corvella::host {

inline constexpr int kAlreadyRunningExitStatus = 1;
inline constexpr int kCannotLockExitStatus = 1;

// "Corvella Karaoke is already running with the catalog in {folder}".
[[nodiscard]] std::string already_running_text(const std::filesystem::path& folder);
// "Corvella Karaoke cannot lock the catalog in {folder}: {reason}".
[[nodiscard]] std::string cannot_lock_text(const std::filesystem::path& folder,
                                           std::string_view reason);

// This copy's claim on the catalog in the working folder; held until the process ends.
struct CatalogClaim {
  CatalogLock lock;
  std::unique_ptr<CatalogHandover> handover; // none without a session bus
};

// Takes the claim, or ends the process as above when another copy runs on the catalog.
[[nodiscard]] CatalogClaim claim_catalog_folder();

} // namespace corvella::host
