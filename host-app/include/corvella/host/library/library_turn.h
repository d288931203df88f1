// One library job at a time in this process: a scan's import with the change of folder that ends
// it, or the change of folder of a watcher's start. So an import never writes for a folder while
// the stored paths move to another, and two changes of folder never cross; the later job waits
// for the earlier one to end. A job that has to wait says so to every window with
// "library-waiting" first. Any thread; the turn is held by the returned lock.
#pragma once

#include "corvella/host/platform/app_handle.h"

#include <filesystem>
#include <mutex>

namespace corvella::host {

// Waits until no other library job runs, emitting "library-waiting" for `folder` (the folder the
// job works on) when one does, and gives the turn, held until the lock is released.
[[nodiscard]] std::unique_lock<std::mutex>
wait_for_library_turn(AppHandle app, const std::filesystem::path& folder);

} // namespace corvella::host
