// A folder watcher's handler for tests: it records every notification and, while held, holds the
// watcher's thread at it (the watcher then reads nothing, and the kernel's queue takes whatever
// the test writes meanwhile) before passing it on to the handler it wraps, if any. It starts open.
#pragma once

#include "corvella/host/platform/folder_watcher.h"
#include "corvella/host/platform/inotify_folder_watcher.h"

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <mutex>
#include <utility>
#include <vector>

namespace corvella::host::testing {

class HeldHandler {
public:
  // Records, waits while held, then calls `next` when there is one.
  FolderChangeHandler handler(FolderChangeHandler next = {}) {
    return [this, next = std::move(next)](FolderNotification notification) {
      {
        std::unique_lock lock(mutex_);
        seen_.push_back(notification);
        changed_.notify_all();
        changed_.wait(lock, [&] { return open_; });
      }
      if (next) {
        next(std::move(notification));
      }
    };
  }
  // Makes real inotify watchers whose handlers go through this one.
  FolderWatcherFactory factory(InotifyWatcherTimes times = {}) {
    return [this, times](FolderChangeHandler next) {
      return inotify_folder_watcher_factory(times)(handler(std::move(next)));
    };
  }
  void hold() { set_open(false); }
  void open() { set_open(true); }

  std::vector<FolderNotification> seen() {
    const std::lock_guard lock(mutex_);
    return seen_;
  }
  std::size_t arrived() {
    const std::lock_guard lock(mutex_);
    return seen_.size();
  }
  // True once a notification holds `kind` with `path`.
  bool saw(FolderEventKind kind, const std::filesystem::path& path) {
    const std::lock_guard lock(mutex_);
    return std::any_of(seen_.begin(), seen_.end(), [&](const FolderNotification& n) {
      return n && n->kind == kind &&
             std::find(n->paths.begin(), n->paths.end(), path) != n->paths.end();
    });
  }

private:
  void set_open(bool open) {
    const std::lock_guard lock(mutex_);
    open_ = open;
    changed_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = true;                     // guarded by mutex_
  std::vector<FolderNotification> seen_; // guarded by mutex_
};

} // namespace corvella::host::testing
