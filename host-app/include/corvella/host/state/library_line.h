// The line of the library's jobs: one scan import or change of folder at a time in this show, in
// the order the jobs were asked for (see library/library_turn.h for the tickets and turns that
// use it). A change of folder that has not begun its turn gives way to a later one: it is taken
// out of the line and told the later folder. Any thread; the line is behind a mutex of its own,
// taken only for a moment and never while another lock is held.
#pragma once

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

namespace corvella::host {

enum class LibraryJob { Scan, FolderChange };

// A job's place in the line. Its fields are guarded by the line's mutex.
struct LibraryPlace {
  LibraryJob kind = LibraryJob::Scan;
  std::filesystem::path folder;
  bool turned = false;                                // its turn has begun
  std::optional<std::filesystem::path> superseded_by; // the later change that took over
};

class LibraryLine {
public:
  LibraryLine() = default;
  LibraryLine(const LibraryLine&) = delete;
  LibraryLine& operator=(const LibraryLine&) = delete;

  // A new place at the end of the line for a job of `kind` making `folder` the library folder.
  // A change of folder takes over from every change of folder before it whose turn has not begun.
  [[nodiscard]] std::shared_ptr<LibraryPlace> join(LibraryJob kind,
                                                   const std::filesystem::path& folder);
  // Leaves the line, whether the place's turn began or not.
  void leave(const std::shared_ptr<LibraryPlace>& place);
  // Whether the place's turn comes without waiting: nothing is before it, or it gave way.
  [[nodiscard]] bool first_or_gone(const std::shared_ptr<LibraryPlace>& place);
  // Waits until the place is first (its turn begins: none) or has given way (the later folder).
  [[nodiscard]] std::optional<std::filesystem::path>
  wait(const std::shared_ptr<LibraryPlace>& place);

private:
  bool ready(const std::shared_ptr<LibraryPlace>& place) const;

  std::mutex mutex_;
  std::condition_variable changed_;
  // The places of the jobs asked for and not ended, in the order they were asked for: the first
  // one's turn is on (or comes as soon as its job waits for it). Guarded by mutex_.
  std::deque<std::shared_ptr<LibraryPlace>> places_;
};

} // namespace corvella::host
