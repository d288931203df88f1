/*
 * Helpers shared by the library tests: they write song files in chosen chunks, filter recorded
 * events, poll for a condition with a deadline, find inotify watches in /proc and mask dates in
 * song JSON.
 */
#include "library_test_support.h"

#include "host_fixture.h"

#include <fmt/format.h>
#include <fstream>
#include <sys/stat.h>
#include <thread>

namespace corvella::host::testing {

void write_song_file(const std::filesystem::path& path, std::size_t bytes, std::size_t writes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  // Ceiling division, e.g. 256 * 1024 bytes in 8 writes is 32768 per write; writes of 0 means one
  // write, and bytes of 0 leaves an empty file.
  const std::size_t step = writes == 0 ? bytes : (bytes + writes - 1) / writes;
  for (std::size_t written = 0; written < bytes; written += step) {
    out << std::string(std::min(step, bytes - written), 'x');
    // Flushing each chunk makes it its own write to the file, so a watcher sees the file grow in
    // several steps.
    out.flush();
  }
}

std::vector<RecordedEvent> events_named(const RecordingEventSink& sink, std::string_view name) {
  std::vector<RecordedEvent> out;
  for (RecordedEvent& event : sink.events()) {
    if (event.name == name) {
      out.push_back(std::move(event));
    }
  }
  return out;
}

std::size_t added_count(const RecordingEventSink& sink, std::string_view filepath) {
  // The needle includes the key and the quoted value, so "A - Renamed.mp3" does not match "New/A -
  // Renamed.mp3".
  const std::string needle = R"("filepath":)" + json_string(filepath);
  std::size_t n = 0;
  for (const RecordedEvent& e : events_named(sink, "library-file-added")) {
    n += e.payload.find(needle) != std::string::npos ? 1 : 0;
  }
  return n;
}

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    // The condition is tested before the deadline, so one that already holds returns true even
    // with a zero limit.
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

bool has_inotify_watch_on(const std::filesystem::path& folder) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) {
    return false;
  }
  const std::string needle = fmt::format(" ino:{:x} ", st.st_ino);
  std::error_code ec;
  // The error_code form yields no entries instead of throwing when the directory cannot be read.
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fdinfo", ec)) {
    std::ifstream in(entry.path());
    for (std::string line; std::getline(in, line);) {
      if (line.starts_with("inotify ") && (line + " ").find(needle) != std::string::npos) {
        return true;
      }
    }
  }
  return false;
}

std::size_t max_queued_events() {
  std::ifstream in("/proc/sys/fs/inotify/max_queued_events");
  std::size_t limit = 16384; // the kernel's default
  in >> limit;
  return limit;
}

std::string without_dates(std::string json) {
  // Dates hold no quote, so each value ends at the next one.
  constexpr std::string_view key = R"("date_added":")";
  std::string out;
  std::size_t copied = 0;
  // Each search starts at the previous value's closing quote, e.g. "date_added":"X" becomes
  // "date_added":"*".
  for (std::size_t at = json.find(key); at != std::string::npos; at = json.find(key, copied)) {
    const std::size_t value = at + key.size();
    const std::size_t end = json.find('"', value);
    // A value with no closing quote is left as it is, along with the rest of the text.
    if (end == std::string::npos) {
      break;
    }
    out.append(json, copied, value - copied);
    out += '*';
    copied = end;
  }
  out.append(json, copied);
  return out;
}

} // namespace corvella::host::testing
