// The Linux folder watcher, over inotify.
//
// Watches every folder below the root, and each folder later created or moved in (walking it
// for files that arrived before its watch was set). A file created under the folder gives a
// create event once it is complete, however it got there (see arriving_files.h): at its writer's
// first close, at once for a link to a file written before (`ln`, `cp -al`), at its writer's
// close for one written through O_TMPFILE and linked in, and otherwise once it has stayed
// unchanged for the settle time. A later close after writing gives a modify event (one per
// finished write, not one per written block), a file moved in a create event, a removal or a move
// out a remove event. A full event queue loses events: the watcher then watches every folder below
// the root again (those created meanwhile too) and reports the root as missed. A folder that could
// not be watched is reported once as an error ("Watch limit reached; {folder} is not watched" when
// the system's limit refused it), and one that appeared later is also reported as missed; every
// such folder is tried again whenever a watch of this watcher is freed and at the retry interval,
// and reported as missed once it is watched. The root itself removed, moved away or unmounted is
// reported as an error naming it, and the watcher stops (its watches are dropped; `running` is
// false before the report). The handler runs on the watcher's own thread.
//
// Destroying the watcher returns within a few milliseconds whatever its thread is doing (reading
// events, walking a large new tree, trying folders again), apart from a handler call in progress:
// every walk looks at the stop between two folders, and nothing is delivered once it is asked. The
// kernel's release of the watches is left to a thread of its own.
#pragma once

#include "corvella/host/platform/folder_watcher.h"

#include <chrono>
#include <expected>
#include <memory>
#include <string>

namespace corvella::host {

// The waits of the watcher, set by tests.
struct InotifyWatcherTimes {
  // How long a created file that no writer has closed must stay unchanged to be announced.
  std::chrono::milliseconds settle = std::chrono::seconds(2);
  // How often folders that could not be watched are tried again.
  std::chrono::milliseconds retry = std::chrono::seconds(30);
};

// A watcher with the default waits.
[[nodiscard]] std::expected<std::unique_ptr<FolderWatcher>, std::string>
make_inotify_folder_watcher(FolderChangeHandler handler);

// Makes watchers with the waits given.
[[nodiscard]] FolderWatcherFactory inotify_folder_watcher_factory(InotifyWatcherTimes times);

} // namespace corvella::host
