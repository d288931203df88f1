// The Linux folder watcher, over inotify.
//
// Watches every folder below the root, and each folder later created or moved in (walking it
// for files that arrived before its watch was set). A file's first close after it was created
// gives a create event, a later close after writing a modify event (one per finished write, not
// one per written block), a file moved in a create event, a removal or a move out a remove
// event. A full event queue and a refused watch (the system's watch limit) reach the handler as
// errors. The root itself removed, moved away or unmounted is reported as an error naming it,
// and the watcher stops (its watches are dropped; `running` is false before the report).
// The handler runs on the watcher's own thread.
#pragma once

#include "corvella/host/platform/folder_watcher.h"

#include <expected>
#include <memory>
#include <string>

namespace corvella::host {

[[nodiscard]] std::expected<std::unique_ptr<FolderWatcher>, std::string>
make_inotify_folder_watcher(FolderChangeHandler handler);

} // namespace corvella::host
