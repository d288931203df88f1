/*
 * Runs library jobs one at a time in arrival order. A job joins to get a place, checks or waits
 * until its place reaches the front, runs, then leaves. A new folder change removes earlier folder
 * changes that have not yet begun, recording the folder that replaced each one. The mutex guards
 * the list and the places' flags; the condition variable wakes waiters after every change.
 */
#include "corvella/host/state/library_line.h"

#include <algorithm>

namespace corvella::host {

std::shared_ptr<LibraryPlace> LibraryLine::join(LibraryJob kind,
                                                const std::filesystem::path& folder) {
  auto place = std::make_shared<LibraryPlace>();
  place->kind = kind;
  place->folder = folder;
  const std::lock_guard lock(mutex_);
  if (kind == LibraryJob::FolderChange) {
    std::erase_if(places_, [&](const std::shared_ptr<LibraryPlace>& earlier) {
      // turned marks a place whose job has begun, so a folder change already running is never
      // removed.
      const bool gives_way = earlier->kind == LibraryJob::FolderChange && !earlier->turned;
      if (gives_way) {
        earlier->superseded_by = folder;
      }
      return gives_way;
    });
    // Wakes removed waiters so their wait returns the folder that replaced them.
    changed_.notify_all();
  }
  places_.push_back(place);
  return place;
}

void LibraryLine::leave(const std::shared_ptr<LibraryPlace>& place) {
  const std::lock_guard lock(mutex_);
  std::erase(places_, place);
  changed_.notify_all();
}

bool LibraryLine::first_or_gone(const std::shared_ptr<LibraryPlace>& place) {
  const std::lock_guard lock(mutex_);
  return ready(place);
}

// Returns the replacing folder when the place was removed; otherwise it marks the place as begun
// and returns nullopt, meaning the job should run now.
std::optional<std::filesystem::path> LibraryLine::wait(const std::shared_ptr<LibraryPlace>& place) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return ready(place); });
  if (place->superseded_by) {
    return place->superseded_by;
  }
  place->turned = true;
  return std::nullopt;
}

bool LibraryLine::ready(const std::shared_ptr<LibraryPlace>& place) const {
  // A removed place is ready at once, having left the line; any other place is ready only at the
  // front.
  return place->superseded_by || places_.front() == place;
}

} // namespace corvella::host
