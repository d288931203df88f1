// The payloads of the library events, written with their keys in alphabetical order.
#pragma once

#include "corvella/catalog/song.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace corvella::host {

inline constexpr const char* kScanProgressEvent = "scan-progress";
inline constexpr const char* kLibraryFileAddedEvent = "library-file-added";
inline constexpr const char* kLibraryWatcherErrorEvent = "library-watcher-error";
inline constexpr const char* kLibraryWaitingEvent = "library-waiting";
inline constexpr const char* kLibraryCatchUpEvent = "library-catch-up";

// {"folder":..,"found":..,"imported":..,"phase":..}: the folder is the one the scan walks, as
// resolved, so that a window can tell its own scan's progress from another window's.
[[nodiscard]] std::string scan_progress_payload(std::string_view folder, std::uint64_t found,
                                                std::uint64_t imported, std::string_view phase);
// {"artist":..,"filepath":..,"format":..,"title":..,"total_songs":..}
[[nodiscard]] std::string file_added_payload(const catalog::SongEntry& entry,
                                             std::int64_t total_songs);
// {"folder":..}: the scan or change of folder on it waits for another library job to end.
[[nodiscard]] std::string library_waiting_payload(std::string_view folder);
// {"folder":..,"phase":"listing"}: the watcher lists a folder whose changes it missed.
[[nodiscard]] std::string catch_up_listing_payload(std::string_view folder);
// {"added":..,"folder":..,"phase":"done","total_songs":..}: the listing's songs that the catalog
// lacked are imported.
[[nodiscard]] std::string catch_up_done_payload(std::string_view folder, std::uint64_t added,
                                                std::int64_t total_songs);
// {"error":..} for the watcher's own errors.
[[nodiscard]] std::string watcher_error_payload(std::string_view error);
// {"error":..,"path":..} for a file that could not be imported.
[[nodiscard]] std::string file_error_payload(std::string_view error, std::string_view path);

} // namespace corvella::host
