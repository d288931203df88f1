// Helpers shared by the library tests: song files in a folder, and bounded waits for events
// that arrive from other threads.
#pragma once

#include "fakes/recording_event_sink.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace corvella::host::testing {

// Writes a file (and its folders) holding `bytes` bytes, in `writes` separate writes.
void write_song_file(const std::filesystem::path& path, std::size_t bytes = 64,
                     std::size_t writes = 1);

// The recorded events with this name, in order.
std::vector<RecordedEvent> events_named(const RecordingEventSink& sink, std::string_view name);

// How many "library-file-added" events name `filepath` (relative to the watched folder).
std::size_t added_count(const RecordingEventSink& sink, std::string_view filepath);

// Polls `done` until it holds or `limit` passes; true when it held.
bool wait_until(const std::function<bool()>& done,
                std::chrono::milliseconds limit = std::chrono::seconds(10));

// True when this process has an inotify watch on `folder` (read from /proc/self/fdinfo).
bool has_inotify_watch_on(const std::filesystem::path& folder);

// The system's limit of events queued for one inotify watcher.
std::size_t max_queued_events();

// A song's JSON with its "date_added" value replaced by "*", so rows compare exactly.
std::string without_dates(std::string json);

} // namespace corvella::host::testing
