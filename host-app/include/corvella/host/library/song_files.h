// From a song path sent by the interface to a file on disk: which folder relative paths are
// joined to (`current_library_root`), and the resolution itself (`resolve_song_filepath`), which
// requires that something exists at the result. Main thread; no state of its own.
#pragma once

#include "corvella/host/state/db_state.h"
#include "corvella/host/state/guarded.h"
#include "corvella/host/state/library_watcher_state.h"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace corvella::host {

// The library folder: the watcher state's, else the one saved in the catalog (read afresh over a
// new connection at every call, never cached). Holds at most one of the two locks at a time and
// none while the catalog is read.
[[nodiscard]] std::optional<std::filesystem::path>
current_library_root(Guarded<LibraryWatcherState>& watcher, Guarded<DbState>& db);

// An absolute `filepath` is used as it is; a relative one is joined to `root`, itself made
// absolute first. The result must exist (a folder will do; links are followed). Errors:
//   "Song file path is relative ({}) but no karaoke library folder is selected. Browse/scan the
//    library folder again." quoting `filepath` as sent, when it is relative and there is no root;
//   "Song file not found: {}. Browse/scan the exact karaoke library folder that contains this
//    file." quoting the resolved path, when nothing is there or the path holds a NUL.
// Returns the resolved path as text (invalid UTF-8 becomes U+FFFD).
[[nodiscard]] std::expected<std::string, std::string>
resolve_song_filepath(std::string_view filepath, const std::optional<std::filesystem::path>& root);

} // namespace corvella::host
