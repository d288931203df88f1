// The inotify watcher itself: what it reports when its event queue overflows or a new folder
// cannot be watched.
#include "corvella/host/platform/inotify_folder_watcher.h"

#include "corvella/support/testing/temp_dir.h"
#include "corvella/support/testing/unprivileged.h"
#include "library_test_support.h"

#include <algorithm>
#include <condition_variable>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <vector>

namespace corvella::host::testing {
namespace {

namespace fs = std::filesystem;

// A handler that records every notification and, while closed, holds the first one: the
// watcher's thread then reads nothing, and the kernel's queue takes what the test writes.
class HeldHandler {
public:
  FolderChangeHandler handler() {
    return [this](FolderNotification notification) {
      std::unique_lock lock(mutex_);
      seen_.push_back(std::move(notification));
      changed_.notify_all();
      changed_.wait(lock, [&] { return open_; });
    };
  }
  void open() {
    const std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  std::vector<FolderNotification> seen() {
    const std::lock_guard lock(mutex_);
    return seen_;
  }
  // True once a notification holds `kind` with `path`.
  bool saw(FolderEventKind kind, const fs::path& path) {
    for (const FolderNotification& n : seen()) {
      if (n && n->kind == kind &&
          std::find(n->paths.begin(), n->paths.end(), path) != n->paths.end()) {
        return true;
      }
    }
    return false;
  }

private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
  std::vector<FolderNotification> seen_;
};

std::string described(const std::vector<FolderNotification>& seen) {
  std::string out;
  for (const FolderNotification& n : seen) {
    out += n ? fmt::format("kind {} with {} paths; ", static_cast<int>(n->kind), n->paths.size())
             : "error " + n.error() + "; ";
  }
  return out;
}

TEST(InotifyFolderWatcher, AnOverflowedQueueWatchesEveryFolderAgainAndMissesTheRoot) {
  support::testing::TempDir dir;
  const fs::path root = dir.path() / "library";
  fs::create_directories(root);
  HeldHandler held;
  auto watcher = make_inotify_folder_watcher(held.handler());
  ASSERT_TRUE(watcher) << watcher.error();
  ASSERT_TRUE((*watcher)->watch(root));
  write_song_file(root / "first.mp3");
  ASSERT_TRUE(wait_until([&] { return !held.seen().empty(); }));
  // More events than the queue holds (a create and a close a file), then a folder whose
  // creation the full queue loses, filled meanwhile.
  const std::size_t files = max_queued_events() / 2 + 100;
  for (std::size_t i = 0; i < files; ++i) {
    write_song_file(root / fmt::format("{:05}.mp3", i), 1);
  }
  const fs::path made = root / "Made Meanwhile";
  write_song_file(made / "during.mp3");
  held.open();
  ASSERT_TRUE(
      wait_until([&] { return held.saw(FolderEventKind::Missed, root); }, std::chrono::seconds(60)))
      << described(held.seen());
  ASSERT_TRUE(wait_until([&] { return has_inotify_watch_on(made); })) << "watched again";
  write_song_file(made / "after.mp3");
  ASSERT_TRUE(wait_until([&] { return held.saw(FolderEventKind::Create, made / "after.mp3"); }))
      << described(held.seen());
  for (const FolderNotification& n : held.seen()) {
    EXPECT_TRUE(n.has_value()) << "an overflow is no error: " << n.error();
  }
  EXPECT_TRUE((*watcher)->running());
}

// A folder that appears and cannot be watched (here: this user may not read it) is missed, so that
// its files are listed when they can be, and the refusal is reported.
TEST(InotifyFolderWatcher, ANewFolderThatCannotBeWatchedIsMissed) {
  support::testing::OpenTempDir dir;
  const fs::path work = dir.path() / "work"; // where the user the test runs as may write
  fs::create_directories(work);
  fs::permissions(work, fs::perms::all);
  const auto lines = support::testing::run_unprivileged([&] {
    const fs::path root = work / "library";
    const fs::path locked = work / "incoming" / "Locked";
    fs::create_directories(root);
    write_song_file(locked / "A - One.mp3");
    fs::permissions(locked, fs::perms::owner_write | fs::perms::owner_exec);
    HeldHandler held;
    held.open();
    auto watcher = make_inotify_folder_watcher(held.handler());
    if (!watcher || !(*watcher)->watch(root)) {
      return std::vector<std::string>{"no watcher"};
    }
    fs::rename(locked, root / "Locked");
    const bool missed =
        wait_until([&] { return held.saw(FolderEventKind::Missed, root / "Locked"); });
    std::vector<std::string> out = {missed ? "missed" : "not missed: " + described(held.seen())};
    for (const FolderNotification& n : held.seen()) {
      if (!n) {
        out.push_back(n.error());
      }
    }
    return out;
  });
  if (!lines) {
    GTEST_SKIP() << "cannot run as another user here";
  }
  EXPECT_EQ(*lines, (std::vector<std::string>{
                        "missed", fmt::format("Cannot watch {}: Permission denied",
                                              (work / "library" / "Locked").string())}));
}

} // namespace
} // namespace corvella::host::testing
