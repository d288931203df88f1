#include "corvella/host/platform/inotify_folder_watcher.h"

#include "corvella/support/unique_fd.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fmt/format.h>
#include <optional>
#include <poll.h>
#include <string_view>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace corvella::host {

namespace {

namespace fs = std::filesystem;

// The root may be a link to a folder (it is followed, as the commands check it); the folders
// below it are watched only as themselves, never through a link. Only the root's own removal or
// move is of interest: a folder below it that goes is reported by its parent's events.
constexpr std::uint32_t kContentMask =
    IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_ONLYDIR;
constexpr std::uint32_t kRootMask = kContentMask | IN_DELETE_SELF | IN_MOVE_SELF;
constexpr std::uint32_t kFolderMask = kContentMask | IN_DONT_FOLLOW;

std::string system_text(int error) {
  return std::strerror(error);
}

class InotifyFolderWatcher final : public FolderWatcher {
public:
  InotifyFolderWatcher(support::UniqueFd inotify_fd, support::UniqueFd stop_fd,
                       FolderChangeHandler handler)
      : inotify_fd_(std::move(inotify_fd)), stop_fd_(std::move(stop_fd)),
        handler_(std::move(handler)) {}
  InotifyFolderWatcher(const InotifyFolderWatcher&) = delete;
  InotifyFolderWatcher& operator=(const InotifyFolderWatcher&) = delete;

  ~InotifyFolderWatcher() override {
    if (thread_.joinable()) {
      const std::uint64_t one = 1;
      [[maybe_unused]] const ssize_t n = ::write(stop_fd_.get(), &one, sizeof one);
      thread_.join();
    }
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
  // Reads and handles events until told to stop, or until the watcher stops by itself.
  void run() {
    deliver_errors();
    pollfd fds[2] = {{inotify_fd_.get(), POLLIN, 0}, {stop_fd_.get(), POLLIN, 0}};
    while (running_) {
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) {
          continue;
        }
        stop_with(fmt::format("Watcher stopped: {}", system_text(errno)));
        return;
      }
      if ((fds[1].revents & POLLIN) != 0) {
        return;
      }
      if ((fds[0].revents & POLLIN) != 0) {
        drain();
      }
    }
  }

  // Stops watching for good: drops every watch, clears the flag, then reports why.
  void stop_with(std::string error) {
    for (const auto& watched : folders_) {
      ::inotify_rm_watch(inotify_fd_.get(), watched.first);
    }
    folders_.clear();
    running_ = false;
    handler_(std::unexpected(std::move(error)));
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

  // Handles every queued event, then announces the files found in new folders whose creation
  // the queue did not show, and what the queue lost.
  void drain() {
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
      const ssize_t n = ::read(inotify_fd_.get(), buffer, sizeof buffer);
      if (n <= 0) {
        break;
      }
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (const auto gone = root_gone(*event)) {
          stop_with(fmt::format("The library folder {} was {}; the watcher stopped", root_.string(),
                                *gone));
          return;
        }
        handle(*event);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    if (!walked_.empty()) {
      std::vector<fs::path> files;
      for (const fs::path& file : walk_order_) {
        if (walked_.contains(file.native())) {
          files.push_back(file);
        }
      }
      walked_.clear();
      walk_order_.clear();
      deliver(FolderEventKind::Create, std::move(files));
    }
    deliver_missed();
    deliver_errors();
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
      created_.clear();
      return;
    }
    const auto folder = folders_.find(event.wd);
    if (folder == folders_.end()) {
      return;
    }
    if ((event.mask & IN_IGNORED) != 0) {
      folders_.erase(folder);
      return;
    }
    if (event.len == 0) {
      return;
    }
    const fs::path path = folder->second / event.name;
    if ((event.mask & IN_ISDIR) != 0) {
      handle_folder(event.mask, path);
    } else {
      handle_file(event.mask, path);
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

  void handle_file(std::uint32_t mask, const fs::path& path) {
    // A file the queue speaks of is announced by its own events, not by the folder's walk.
    walked_.erase(path.native());
    if ((mask & IN_CREATE) != 0) {
      // Announced when its writer closes it.
      created_.insert(path.native());
    } else if ((mask & IN_CLOSE_WRITE) != 0) {
      const bool is_new = created_.erase(path.native()) > 0;
      deliver(is_new ? FolderEventKind::Create : FolderEventKind::Modify, {path});
    } else if ((mask & IN_MOVED_TO) != 0) {
      deliver(FolderEventKind::Create, {path});
    } else if ((mask & (IN_MOVED_FROM | IN_DELETE)) != 0) {
      created_.erase(path.native());
      deliver(FolderEventKind::Remove, {path});
    }
  }

  // Watches a folder that appeared under the root and everything in it; its files are kept to
  // be announced once the queue is drained.
  void watch_subtree(const fs::path& folder) {
    if (!add_watch(folder, true)) {
      return;
    }
    watch_subfolders(folder, true);
  }

  // Watches every folder below `folder` (links not followed); with `collect` (a folder that
  // appeared), remembers the regular files met on the way, and a folder not watched as missed.
  void watch_subfolders(const fs::path& folder, bool collect) {
    std::error_code ec;
    for (fs::recursive_directory_iterator
             it(folder, fs::directory_options::skip_permission_denied, ec),
         end;
         !ec && it != end; it.increment(ec)) {
      const fs::file_status status = it->symlink_status(ec);
      if (ec) {
        ec.clear();
        continue;
      }
      if (fs::is_directory(status)) {
        if (!add_watch(it->path(), collect)) {
          it.disable_recursion_pending();
        }
      } else if (collect && fs::is_regular_file(status) &&
                 walked_.insert(it->path().native()).second) {
        walk_order_.push_back(it->path());
      }
    }
  }

  // Watches `folder`; with `report_missed`, a folder that is there and cannot be watched is
  // missed, so that its files are listed.
  bool add_watch(const fs::path& folder, bool report_missed) {
    const int wd = ::inotify_add_watch(inotify_fd_.get(), folder.c_str(), kFolderMask);
    if (wd < 0) {
      const int error = errno;
      if (error == ENOENT || error == ENOTDIR) {
        return false; // gone already: its parent's events tell of it
      }
      if (error == ENOSPC) {
        errors_.push_back(fmt::format("Watch limit reached; {} is not watched", folder.string()));
      } else {
        errors_.push_back(fmt::format("Cannot watch {}: {}", folder.string(), system_text(error)));
      }
      if (report_missed) {
        missed_.push_back(folder);
      }
      return false;
    }
    folders_[wd] = folder;
    return true;
  }

  // Stops watching a folder moved away, with everything below it; moved within the tree, it is
  // watched again under its new name.
  void forget_subtree(const fs::path& folder) {
    const std::string prefix = folder.native() + "/";
    for (auto it = folders_.begin(); it != folders_.end();) {
      const std::string& name = it->second.native();
      if (name == folder.native() || name.starts_with(prefix)) {
        ::inotify_rm_watch(inotify_fd_.get(), it->first);
        it = folders_.erase(it);
      } else {
        ++it;
      }
    }
  }

  void deliver(FolderEventKind kind, std::vector<fs::path> paths) {
    if (!paths.empty()) {
      handler_(FolderEvent{kind, std::move(paths)});
    }
  }

  void deliver_errors() {
    for (std::string& error : std::exchange(errors_, {})) {
      handler_(std::unexpected(std::move(error)));
    }
  }

  const support::UniqueFd inotify_fd_;
  const support::UniqueFd stop_fd_;
  FolderChangeHandler handler_;
  std::atomic<bool> running_ = false; // from `watch` until the watcher stops by itself
  // Used by `watch` before the thread starts, then by the thread alone.
  fs::path root_;
  int root_wd_ = -1;
  std::unordered_map<int, fs::path> folders_; // watch descriptor -> folder
  std::unordered_set<std::string> created_;   // files created and not yet closed
  std::unordered_set<std::string> walked_;    // found by walking a new folder, not yet announced
  std::vector<fs::path> walk_order_;          // the same files in walk order
  std::vector<std::string> errors_;           // watch failures not yet reported
  std::vector<fs::path> missed_;              // folders not watched, not yet reported
  bool overflowed_ = false;                   // the queue overflowed since the last report
  std::thread thread_;
};

} // namespace

std::expected<std::unique_ptr<FolderWatcher>, std::string>
make_inotify_folder_watcher(FolderChangeHandler handler) {
  support::UniqueFd inotify_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  if (!inotify_fd.valid()) {
    return std::unexpected(fmt::format("Cannot start the watcher: {}", system_text(errno)));
  }
  support::UniqueFd stop_fd(::eventfd(0, EFD_CLOEXEC));
  if (!stop_fd.valid()) {
    return std::unexpected(fmt::format("Cannot start the watcher: {}", system_text(errno)));
  }
  return std::make_unique<InotifyFolderWatcher>(std::move(inotify_fd), std::move(stop_fd),
                                                std::move(handler));
}

} // namespace corvella::host
