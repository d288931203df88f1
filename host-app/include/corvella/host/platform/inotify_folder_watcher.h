// The Linux folder watcher, over inotify.
//
// Watches every folder below the root, and each folder later created or moved in (walking it
// for files that arrived before its watch was set). A file's first close after it was created
// gives a create event, a later close after writing a modify event (one per finished write, not
// one per written block), a file moved in a create event, a removal or a move out a remove
// event. A full event queue loses events: the watcher then watches every folder below the root
// again (those created meanwhile too) and reports the root as missed. A folder that appeared
// and could not be watched is reported as missed, with an error when the system's watch limit
// refused it (its later changes stay unseen). The root itself removed, moved away or unmounted is
// reported as an error naming it, and the watcher stops (its watches are dropped; `running` is
// false before the report). The handler runs on the watcher's own thread.
#pragma once

#include "corvella/host/platform/folder_watcher.h"

#include <expected>
#include <memory>
#include <string>

namespace corvella::host {

[[nodiscard]] std::expected<std::unique_ptr<FolderWatcher>, std::string>
make_inotify_folder_watcher(FolderChangeHandler handler);

} // namespace corvella::host
