#include "corvella/host/platform/inotify_folder_watcher.h"

#include "corvella/host/platform/arriving_files.h"
#include "corvella/support/unique_fd.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fmt/format.h>
#include <fts.h>
#include <memory>
#include <optional>
#include <poll.h>
#include <set>
#include <string_view>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace corvella::host {

namespace {

namespace fs = std::filesystem;
using Clock = ArrivingFiles::Clock;

// The root may be a link to a folder (it is followed, as the commands check it); the folders
// below it are watched only as themselves, never through a link. Only the root's own removal or
// move is of interest: a folder below it that goes is reported by its parent's events.
constexpr std::uint32_t kContentMask =
    IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_ONLYDIR;
constexpr std::uint32_t kRootMask = kContentMask | IN_DELETE_SELF | IN_MOVE_SELF;
constexpr std::uint32_t kFolderMask = kContentMask | IN_DONT_FOLLOW;

// A watch freed by another thread's removal of a folder is counted back against the system's
// limit a moment after its IN_IGNORED event is queued: a try the freed watch set off that still
// meets the limit is made again this much later.
constexpr std::chrono::milliseconds kRecountDelay(100);

std::string system_text(int error) {
  return std::strerror(error);
}

// Closes `fd` on a thread of its own: the kernel's closing of an inotify descriptor waits out a
// grace period (tens of milliseconds, more with many watches), which its owner need not wait for.
void close_in_background(support::UniqueFd fd) {
  try {
    std::thread([fd = std::move(fd)]() mutable { fd.reset(); }).detach();
  } catch (const std::system_error&) {
    // No thread to be had: the descriptor was closed here, with the callable.
  }
}

struct CloseFts {
  void operator()(FTS* walk) const { ::fts_close(walk); }
};

std::vector<fs::path> as_paths(std::vector<std::string> names) {
  return {std::make_move_iterator(names.begin()), std::make_move_iterator(names.end())};
}

class InotifyFolderWatcher final : public FolderWatcher {
public:
  InotifyFolderWatcher(support::UniqueFd inotify_fd, support::UniqueFd stop_fd,
                       FolderChangeHandler handler, InotifyWatcherTimes times)
      : inotify_fd_(std::move(inotify_fd)), stop_fd_(std::move(stop_fd)),
        handler_(std::move(handler)), times_(times), arriving_(times.settle) {}
  InotifyFolderWatcher(const InotifyFolderWatcher&) = delete;
  InotifyFolderWatcher& operator=(const InotifyFolderWatcher&) = delete;

  ~InotifyFolderWatcher() override {
    if (thread_.joinable()) {
      stopping_ = true;
      const std::uint64_t one = 1;
      [[maybe_unused]] const ssize_t n = ::write(stop_fd_.get(), &one, sizeof one);
      thread_.join();
    }
    close_in_background(std::move(inotify_fd_));
  }

  std::expected<void, std::string> watch(const fs::path& folder) override {
    const int wd = ::inotify_add_watch(inotify_fd_.get(), folder.c_str(), kRootMask);
    if (wd < 0) {
      return std::unexpected(
          fmt::format("Cannot watch {}: {}", folder.string(), system_text(errno)));
    }
    root_ = folder;
    root_wd_ = wd;
    folders_[wd] = folder;
    watch_subfolders(folder, false);
    running_ = true;
    thread_ = std::thread([this] { run(); });
    return {};
  }

  bool running() const override { return running_; }

private:
  // Reads and handles events until told to stop, or until the watcher stops by itself; between
  // events, announces the created files that settled and tries the unwatched folders again.
  void run() {
    deliver_errors();
    pollfd fds[2] = {{inotify_fd_.get(), POLLIN, 0}, {stop_fd_.get(), POLLIN, 0}};
    while (running_ && !stopping_) {
      if (::poll(fds, 2, poll_timeout()) < 0) {
        if (errno == EINTR) {
          continue;
        }
        stop_with(fmt::format("Watcher stopped: {}", system_text(errno)));
        return;
      }
      if ((fds[1].revents & POLLIN) != 0) {
        return;
      }
      if ((fds[0].revents & POLLIN) != 0 && !read_events()) {
        return;
      }
      deliver(FolderEventKind::Create, as_paths(arriving_.settled(Clock::now(), look_at)));
      retry_unwatched();
      deliver_walked();
      deliver_missed();
      deliver_errors();
    }
  }

  // Milliseconds until a waited-for file is due for a look or the unwatched folders for a try;
  // -1 (no limit) when neither is.
  [[nodiscard]] int poll_timeout() const {
    std::optional<Clock::time_point> next = arriving_.next_look();
    if (!unwatched_.empty() && (!next || next_retry_ < *next)) {
      next = next_retry_;
    }
    if (!next) {
      return -1;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*next - Clock::now()).count();
    return static_cast<int>(std::clamp<decltype(left)>(left, 0, INT_MAX));
  }

  // Stops watching for good: drops every watch, clears the flag, then reports why.
  void stop_with(std::string error) {
    for (const auto& watched : folders_) {
      if (stopping_) {
        break; // the descriptor's close drops the rest
      }
      ::inotify_rm_watch(inotify_fd_.get(), watched.first);
    }
    folders_.clear();
    running_ = false;
    if (!stopping_) {
      handler_(std::unexpected(std::move(error)));
    }
  }

  // The root's own end, when `event` is one: how it went.
  [[nodiscard]] std::optional<std::string_view> root_gone(const inotify_event& event) const {
    if (event.wd != root_wd_) {
      return std::nullopt;
    }
    if ((event.mask & IN_MOVE_SELF) != 0) {
      return "moved away";
    }
    if ((event.mask & IN_UNMOUNT) != 0) {
      return "unmounted";
    }
    if ((event.mask & (IN_DELETE_SELF | IN_IGNORED)) != 0) {
      return "removed";
    }
    return std::nullopt;
  }

  // Handles every queued event; false when the watcher stopped, by itself or as asked.
  bool read_events() {
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
      const ssize_t n = ::read(inotify_fd_.get(), buffer, sizeof buffer);
      if (n <= 0) {
        return !stopping_;
      }
      for (ssize_t at = 0; at < n;) {
        if (stopping_) {
          return false;
        }
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (const auto gone = root_gone(*event)) {
          stop_with(fmt::format("The library folder {} was {}; the watcher stopped", root_.string(),
                                *gone));
          return false;
        }
        handle(*event);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  }

  // Announces the files found in new folders whose creation the queue did not show.
  void deliver_walked() {
    if (walked_.empty()) {
      return;
    }
    std::vector<fs::path> files;
    for (fs::path& file : walk_order_) {
      if (walked_.contains(file.native())) {
        files.push_back(std::move(file));
      }
    }
    walked_.clear();
    walk_order_.clear();
    deliver(FolderEventKind::Create, std::move(files));
  }

  // After an overflow every folder is watched again (those made meanwhile get their first watch)
  // and the whole tree is missed; otherwise the folders that could not be watched are.
  void deliver_missed() {
    if (std::exchange(overflowed_, false)) {
      watch_subfolders(root_, false);
      missed_.assign({root_});
    }
    deliver(FolderEventKind::Missed, std::exchange(missed_, {}));
  }

  void handle(const inotify_event& event) {
    if ((event.mask & IN_Q_OVERFLOW) != 0) {
      // Closes and creations were lost: what was created before is listed again as missed.
      overflowed_ = true;
      arriving_.clear();
      return;
    }
    if ((event.mask & IN_IGNORED) != 0) {
      folders_.erase(event.wd);
      watch_freed_ = true;
      return;
    }
    const auto folder = folders_.find(event.wd);
    if (folder == folders_.end() || event.len == 0) {
      return;
    }
    if ((event.mask & IN_ISDIR) != 0) {
      handle_folder(event.mask, folder->second / event.name);
    } else {
      handle_file(event.mask, folder->second, event.name);
    }
  }

  void handle_folder(std::uint32_t mask, const fs::path& path) {
    if ((mask & (IN_CREATE | IN_MOVED_TO)) != 0) {
      watch_subtree(path);
    } else if ((mask & IN_MOVED_FROM) != 0) {
      forget_subtree(path);
      deliver(FolderEventKind::Remove, {path});
    } else if ((mask & IN_DELETE) != 0) {
      deliver(FolderEventKind::Remove, {path});
    }
  }

  void handle_file(std::uint32_t mask, const fs::path& folder, const char* name) {
    const fs::path path = folder / name;
    // A file the queue speaks of is announced by its own events, not by the folder's walk.
    walked_.erase(path.native());
    if ((mask & IN_CREATE) != 0) {
      if (arriving_.created(path.native(), look_at(path.native()), Clock::now())) {
        deliver(FolderEventKind::Create, {path});
      }
    } else if ((mask & IN_CLOSE_WRITE) != 0) {
      handle_close(folder, name, path);
    } else if ((mask & IN_MOVED_TO) != 0) {
      arriving_.gone(path.native());
      deliver(FolderEventKind::Create, {path});
    } else if ((mask & (IN_MOVED_FROM | IN_DELETE)) != 0) {
      arriving_.gone(path.native());
      deliver(FolderEventKind::Remove, {path});
    }
  }

  // A writer's close: a file waited for is created, any other modified. A close under an
  // anonymous name completes the names that file was linked to.
  void handle_close(const fs::path& folder, std::string_view name, const fs::path& path) {
    if (arriving_.closed(path.native())) {
      deliver(FolderEventKind::Create, {path});
      return;
    }
    if (const auto inode = anonymous_inode(name)) {
      struct stat info {};
      if (::stat(folder.c_str(), &info) == 0) {
        if (auto linked = arriving_.closed_anonymous(info.st_dev, *inode); !linked.empty()) {
          deliver(FolderEventKind::Create, as_paths(std::move(linked)));
          return;
        }
      }
    }
    deliver(FolderEventKind::Modify, {path});
  }

  // Watches a folder that appeared under the root and everything in it; its files are kept to
  // be announced once the queue is drained.
  void watch_subtree(const fs::path& folder) {
    if (!add_watch(folder, true)) {
      return;
    }
    watch_subfolders(folder, true);
  }

  // Watches every folder below `folder` (`folder` followed when it is a link, no link below it);
  // with `collect` (a folder that appeared), remembers the regular files met on the way, and a
  // folder not watched as missed. Ends early when the watcher is being stopped. fts reads each
  // folder's entries once and, unless the files' kinds are needed, tells folders from the rest by
  // the entries' types alone (a library holds thousands of files per folder); it never changes
  // the process's folder.
  void watch_subfolders(const fs::path& folder, bool collect) {
    std::string top = folder.native();
    char* roots[] = {top.data(), nullptr};
    const std::unique_ptr<FTS, CloseFts> walk(::fts_open(
        roots, FTS_COMFOLLOW | FTS_PHYSICAL | FTS_NOCHDIR | (collect ? 0 : FTS_NOSTAT), nullptr));
    if (!walk) {
      return;
    }
    while (!stopping_) {
      FTSENT* entry = ::fts_read(walk.get());
      if (entry == nullptr) {
        return;
      }
      if (entry->fts_info == FTS_D && entry->fts_level > FTS_ROOTLEVEL) {
        if (!add_watch(entry->fts_path, collect)) {
          ::fts_set(walk.get(), entry, FTS_SKIP);
        }
      } else if (entry->fts_info == FTS_F && collect && walked_.insert(entry->fts_path).second) {
        walk_order_.emplace_back(entry->fts_path);
      }
      // Anything else is passed over: links, other kinds of file, a folder's second visit, one
      // that could not be read.
    }
  }

  // Watches `folder`; a folder that is there and cannot be watched is reported once and tried
  // again later, and with `report_missed` it is missed, so that its files are listed.
  bool add_watch(const fs::path& folder, bool report_missed) {
    const int error = try_watch(folder);
    if (error == 0) {
      return true;
    }
    if (error == ENOENT || error == ENOTDIR) {
      return false; // gone already: its parent's events tell of it
    }
    if (unwatched_.insert(folder).second) {
      if (unwatched_.size() == 1) {
        next_retry_ = Clock::now() + times_.retry;
      }
      errors_.push_back(
          error == ENOSPC
              ? fmt::format("Watch limit reached; {} is not watched", folder.string())
              : fmt::format("Cannot watch {}: {}", folder.string(), system_text(error)));
    }
    if (report_missed) {
      missed_.push_back(folder);
    }
    return false;
  }

  // Adds the watch of `folder`; 0, or the errno of the refusal.
  int try_watch(const fs::path& folder) {
    const int wd = ::inotify_add_watch(inotify_fd_.get(), folder.c_str(), kFolderMask);
    if (wd < 0) {
      return errno;
    }
    folders_[wd] = folder;
    if (!unwatched_.empty()) {
      unwatched_.erase(folder);
    }
    return 0;
  }

  // Tries the folders that could not be watched again, when a watch of this watcher was freed or
  // the steady interval has passed; each one now watched (with what is below it) is missed.
  void retry_unwatched() {
    const bool freed = std::exchange(watch_freed_, false);
    const auto now = Clock::now();
    if (unwatched_.empty() || (!freed && now < next_retry_)) {
      return;
    }
    const std::vector<fs::path> folders(unwatched_.begin(), unwatched_.end());
    for (const fs::path& folder : folders) {
      if (stopping_) {
        return;
      }
      const int error = try_watch(folder);
      if (error == 0) {
        watch_subfolders(folder, false);
        missed_.push_back(folder);
      } else if (error == ENOENT || error == ENOTDIR) {
        unwatched_.erase(folder); // gone: a folder made there later is watched by its own event
      }
    }
    next_retry_ =
        now + (freed && !unwatched_.empty() ? std::min(times_.retry, kRecountDelay) : times_.retry);
  }

  // Stops watching a folder moved away, with everything below it; moved within the tree, it is
  // watched again under its new name.
  void forget_subtree(const fs::path& folder) {
    const std::string prefix = folder.native() + "/";
    const auto below = [&](const fs::path& path) {
      return path.native() == folder.native() || path.native().starts_with(prefix);
    };
    for (auto it = folders_.begin(); it != folders_.end() && !stopping_;) {
      if (below(it->second)) {
        ::inotify_rm_watch(inotify_fd_.get(), it->first);
        it = folders_.erase(it);
      } else {
        ++it;
      }
    }
    std::erase_if(unwatched_, below);
  }

  // Calls the handler, unless the watcher is being stopped.
  void deliver(FolderEventKind kind, std::vector<fs::path> paths) {
    if (!paths.empty() && !stopping_) {
      handler_(FolderEvent{kind, std::move(paths)});
    }
  }

  void deliver_errors() {
    for (std::string& error : std::exchange(errors_, {})) {
      if (stopping_) {
        return;
      }
      handler_(std::unexpected(std::move(error)));
    }
  }

  support::UniqueFd inotify_fd_;
  const support::UniqueFd stop_fd_;
  FolderChangeHandler handler_;
  const InotifyWatcherTimes times_;
  std::atomic<bool> running_ = false;  // from `watch` until the watcher stops by itself
  std::atomic<bool> stopping_ = false; // set by the destructor: every walk and delivery ends
  // Used by `watch` before the thread starts, then by the thread alone.
  fs::path root_;
  int root_wd_ = -1;
  std::unordered_map<int, fs::path> folders_; // watch descriptor -> folder
  ArrivingFiles arriving_;                    // files created and not yet complete
  std::unordered_set<std::string> walked_;    // found by walking a new folder, not yet announced
  std::vector<fs::path> walk_order_;          // the same files in walk order
  std::vector<std::string> errors_;           // watch failures not yet reported
  std::vector<fs::path> missed_;              // folders not watched, not yet reported
  std::set<fs::path> unwatched_;              // folders that could not be watched, tried again
  Clock::time_point next_retry_;              // of the unwatched folders, by the steady interval
  bool watch_freed_ = false;                  // a watch was freed since the last try
  bool overflowed_ = false;                   // the queue overflowed since the last report
  std::thread thread_;
};

} // namespace

std::expected<std::unique_ptr<FolderWatcher>, std::string>
make_inotify_folder_watcher(FolderChangeHandler handler) {
  return inotify_folder_watcher_factory({})(std::move(handler));
}

FolderWatcherFactory inotify_folder_watcher_factory(InotifyWatcherTimes times) {
  return [times](FolderChangeHandler handler)
             -> std::expected<std::unique_ptr<FolderWatcher>, std::string> {
    support::UniqueFd inotify_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!inotify_fd.valid()) {
      return std::unexpected(fmt::format("Cannot start the watcher: {}", system_text(errno)));
    }
    support::UniqueFd stop_fd(::eventfd(0, EFD_CLOEXEC));
    if (!stop_fd.valid()) {
      return std::unexpected(fmt::format("Cannot start the watcher: {}", system_text(errno)));
    }
    return std::make_unique<InotifyFolderWatcher>(std::move(inotify_fd), std::move(stop_fd),
                                                  std::move(handler), times);
  };
}

} // namespace corvella::host
