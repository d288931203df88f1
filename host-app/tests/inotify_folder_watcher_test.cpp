// The inotify watcher itself, on the real kernel: files that arrive as links or through O_TMPFILE,
// files still being written, what it reports when its event queue overflows or a folder cannot be
// watched, and how fast it stops.
#include "corvella/host/platform/inotify_folder_watcher.h"

#include "corvella/catalog/statement.h"
#include "corvella/host/library/catalog_connection.h"
#include "corvella/host/library/library_change_handler.h"
#include "corvella/support/testing/bounded_child.h"
#include "corvella/support/testing/temp_dir.h"
#include "corvella/support/testing/unprivileged.h"
#include "held_handler.h"
#include "host_fixture.h"
#include "library_test_support.h"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <fmt/format.h>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <sched.h>
#include <string>
#include <sys/inotify.h>
#include <unistd.h>
#include <vector>

namespace corvella::host::testing {
namespace {

namespace fs = std::filesystem;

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
  held.hold();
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

// Long enough that no test waits it out: files are then announced by their own events alone, and
// folders tried again only when a watch is freed.
constexpr InotifyWatcherTimes kNeverByTime{.settle = std::chrono::hours(1),
                                           .retry = std::chrono::hours(1)};

// The song files of `pairs` karaoke pairs (upper-case names, as older packs have them) written in
// `folder`, their names in the order written.
std::vector<std::string> write_pairs(const fs::path& folder, std::size_t pairs,
                                     std::string_view prefix = "SC") {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < pairs; ++i) {
    for (const char* extension : {".MP3", ".CDG"}) {
      names.push_back(
          fmt::format("{}{:03}-01 - Artist {} - Title {}{}", prefix, i, i, i, extension));
      write_song_file(folder / names.back());
    }
  }
  return names;
}

// The walks of the watch's start and of a folder that appears: every folder below is watched and
// no link below the root is followed (the root may be one); of the folder that appeared, its
// regular files are announced and its links are not.
TEST(InotifyFolderWatcher, TheWalksWatchEveryFolderBelowAndFollowNoLink) {
  support::testing::OpenTempDir dir;
  const fs::path root = dir.path() / "library link";
  const fs::path outside = dir.path() / "outside";
  fs::create_directories(dir.path() / "library" / "Artist" / "Album" / "Disc 1");
  fs::create_directory_symlink(dir.path() / "library", root);
  fs::create_directories(outside);
  fs::create_directory_symlink(outside, root / "Linked");
  const fs::path pack = dir.path() / "Pack";
  write_song_file(pack / "Disc 2" / "B - Two.mp3");
  fs::create_symlink("B - Two.mp3", pack / "Disc 2" / "B - Link.mp3"); // still leads there moved
  HeldHandler held;
  auto watcher = inotify_folder_watcher_factory(kNeverByTime)(held.handler());
  ASSERT_TRUE(watcher && (*watcher)->watch(root));

  write_song_file(outside / "Through - Link.mp3");
  const fs::path deep = root / "Artist" / "Album" / "Disc 1" / "A - One.mp3";
  write_song_file(deep);
  ASSERT_TRUE(wait_until([&] { return held.saw(FolderEventKind::Create, deep); }))
      << described(held.seen());
  fs::rename(pack, root / "Pack");
  const fs::path walked = root / "Pack" / "Disc 2" / "B - Two.mp3";
  ASSERT_TRUE(wait_until([&] { return held.saw(FolderEventKind::Create, walked); }))
      << described(held.seen());
  const fs::path last = root / "Z - Last.mp3";
  write_song_file(last);
  ASSERT_TRUE(wait_until([&] { return held.saw(FolderEventKind::Create, last); }));

  EXPECT_FALSE(held.saw(FolderEventKind::Create, root / "Linked" / "Through - Link.mp3"));
  EXPECT_FALSE(held.saw(FolderEventKind::Create, root / "Pack" / "Disc 2" / "B - Link.mp3"));
}

// Writes a song file through O_TMPFILE in `folder`, links it in as `path`, then closes it, as
// writers that publish only complete files do. False when a step failed.
bool write_through_tmpfile(const fs::path& folder, const fs::path& path) {
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY, 0644);
  if (fd < 0) {
    return false;
  }
  const std::string bytes(64, 'x');
  const std::string self = fmt::format("/proc/self/fd/{}", fd);
  const bool linked =
      ::write(fd, bytes.data(), bytes.size()) == std::ssize(bytes) &&
      ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
  return ::close(fd) == 0 && linked;
}

// Every song of a pack is announced as created, with its CD+G file, however it arrived: as hard
// links (`ln`, `cp -al`), or written through O_TMPFILE and linked into place. A file whose
// writer's close the watcher cannot see (its O_TMPFILE was made beside the library) is announced
// once it has settled.
TEST(InotifyFolderWatcher, EverySongIsAnnouncedHoweverItArrives) {
  struct Case {
    const char* name;
    std::chrono::milliseconds settle;
    // Brings songs from `outside` (beside the library) into `library`; the paths to announce.
    std::function<std::vector<fs::path>(const fs::path& outside, const fs::path& library)> bring;
  };
  const Case cases[] = {
      {"ln of 10 pairs", kNeverByTime.settle,
       [](const fs::path& outside, const fs::path& library) {
         std::vector<fs::path> linked;
         for (const std::string& name : write_pairs(outside, 10)) {
           fs::create_hard_link(outside / name, library / name);
           linked.push_back(library / name);
         }
         return linked;
       }},
      {"cp -al of a pack", kNeverByTime.settle,
       [](const fs::path& outside, const fs::path& library) {
         const fs::path pack = outside / "Pack";
         std::vector<fs::path> linked;
         for (const std::string& name : write_pairs(pack, 25)) {
           linked.push_back(library / "Pack" / name);
         }
         for (const std::string& name : write_pairs(pack / "Disc 2", 25, "DK")) {
           linked.push_back(library / "Pack" / "Disc 2" / name);
         }
         const std::string command =
             fmt::format("cp -al '{}' '{}'", pack.string(), (library / "Pack").string());
         EXPECT_EQ(std::system(command.c_str()), 0) << command;
         return linked;
       }},
      {"20 pairs through O_TMPFILE, linked into place", kNeverByTime.settle,
       [](const fs::path&, const fs::path& library) {
         std::vector<fs::path> linked;
         for (std::size_t i = 0; i < 20; ++i) {
           for (const char* extension : {".mp3", ".cdg"}) {
             linked.push_back(library / fmt::format("TMP{:03} - Artist - Title{}", i, extension));
             EXPECT_TRUE(write_through_tmpfile(library, linked.back())) << linked.back();
           }
         }
         return linked;
       }},
      {"through O_TMPFILE beside the library, linked in", std::chrono::milliseconds(20),
       [](const fs::path& outside, const fs::path& library) {
         std::vector<fs::path> linked;
         for (const char* name : {"Beside - Song.mp3", "Beside - Song.cdg"}) {
           linked.push_back(library / name);
           EXPECT_TRUE(write_through_tmpfile(outside, linked.back())) << linked.back();
         }
         return linked;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    support::testing::TempDir dir;
    const fs::path library = dir.path() / "library";
    const fs::path outside = dir.path() / "master";
    fs::create_directories(library);
    fs::create_directories(outside);
    HeldHandler held;
    auto watcher = inotify_folder_watcher_factory({.settle = c.settle})(held.handler());
    ASSERT_TRUE(watcher) << watcher.error();
    ASSERT_TRUE((*watcher)->watch(library));
    const std::vector<fs::path> songs = c.bring(outside, library);
    const auto every_song = [&] {
      return std::all_of(songs.begin(), songs.end(), [&](const fs::path& song) {
        return held.saw(FolderEventKind::Create, song);
      });
    };
    ASSERT_TRUE(wait_until(every_song, std::chrono::seconds(30))) << described(held.seen());
    for (const FolderNotification& n : held.seen()) {
      EXPECT_TRUE(n.has_value()) << n.error();
    }
  }
}

// What the handler found when it was called: each announced path's kind and file size.
class SizeRecorder {
public:
  FolderChangeHandler handler() {
    return [this](FolderNotification n) {
      const std::lock_guard lock(mutex_);
      for (const fs::path& path : n ? n->paths : std::vector<fs::path>{}) {
        std::error_code ec;
        seen_.push_back({path, n->kind, fs::file_size(path, ec)});
      }
    };
  }
  // The kinds and sizes `path` was announced with, in order.
  std::vector<std::pair<FolderEventKind, std::uintmax_t>> of(const fs::path& path) {
    const std::lock_guard lock(mutex_);
    std::vector<std::pair<FolderEventKind, std::uintmax_t>> out;
    for (const auto& [p, kind, size] : seen_) {
      if (p == path) {
        out.emplace_back(kind, size);
      }
    }
    return out;
  }

private:
  struct Seen {
    fs::path path;
    FolderEventKind kind;
    std::uintmax_t size;
  };
  std::mutex mutex_;
  std::vector<Seen> seen_; // guarded by mutex_
};

// A file still open for writing when the watcher first sees it is announced at its writer's
// close, complete; one whose writer stalls for the settle time is announced then, and again at the
// close.
TEST(InotifyFolderWatcher, AFileStillBeingWrittenIsAnnouncedCompleteAtItsClose) {
  struct Case {
    const char* name;
    std::chrono::milliseconds settle;
    std::vector<std::pair<FolderEventKind, std::uintmax_t>> announced;
  };
  const Case cases[] = {
      {"writer closes it", kNeverByTime.settle, {{FolderEventKind::Create, 64}}},
      {"writer stalls past the settle time",
       std::chrono::milliseconds(20),
       {{FolderEventKind::Create, 32}, {FolderEventKind::Modify, 64}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    support::testing::TempDir dir;
    const fs::path song = dir.path() / "Slow - Song.mp3";
    SizeRecorder recorder;
    auto watcher = inotify_folder_watcher_factory({.settle = c.settle})(recorder.handler());
    ASSERT_TRUE(watcher) << watcher.error();
    ASSERT_TRUE((*watcher)->watch(dir.path()));
    std::ofstream writer(song, std::ios::binary);
    writer << std::string(32, 'x') << std::flush;
    // Announced after the song's creation was handled: the song waits for its writer.
    write_song_file(dir.path() / "Marker.mp3");
    ASSERT_TRUE(wait_until([&] { return !recorder.of(dir.path() / "Marker.mp3").empty(); }));
    if (c.announced.size() > 1) {
      ASSERT_TRUE(wait_until([&] { return !recorder.of(song).empty(); })) << "settled";
    }
    EXPECT_EQ(recorder.of(song), decltype(c.announced)(c.announced.begin(), c.announced.end() - 1));
    writer << std::string(32, 'x');
    writer.close();
    ASSERT_TRUE(wait_until([&] { return recorder.of(song).size() == c.announced.size(); }));
    EXPECT_EQ(recorder.of(song), c.announced);
  }
}

// Every song of a pack linked in with `cp -al` reaches the catalog through the real change
// handler, each with its CD+G file.
class InotifyCatalogTest : public HostFixture {
protected:
  // The first column of the query's first row; "" when there is none (or no catalog yet).
  std::string one_text(const std::string& sql) {
    auto db = open_catalog_connection(state_->db.lock()->db_path);
    if (!db) {
      return "";
    }
    auto row = catalog::Statement::prepare(*db, sql);
    if (!row) {
      return "";
    }
    auto texts = catalog::collect_rows<std::string>(
        *row, [](const catalog::Statement& r) { return r.text_at(0); });
    return texts.empty() ? "" : texts.front();
  }
};

TEST_F(InotifyCatalogTest, EverySongOfAPackLinkedInIsCataloguedWithItsCdg) {
  const fs::path library = temp_.path() / "library";
  const fs::path pack = temp_.path() / "master" / "Pack";
  fs::create_directories(library);
  constexpr std::size_t kPairs = 100;
  write_pairs(pack, kPairs);
  auto watcher = make_inotify_folder_watcher(
      LibraryChangeHandler(AppHandle(events_, windows_), library, state_->db.lock()->db_path));
  ASSERT_TRUE(watcher) << watcher.error();
  ASSERT_TRUE((*watcher)->watch(library));
  const std::string command =
      fmt::format("cp -al '{}' '{}'", pack.string(), (library / "Pack").string());
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const std::string paired = "SELECT CAST(COUNT(*) AS TEXT) FROM songs WHERE "
                             "cdg_path = substr(filepath, 1, length(filepath) - 3) || 'CDG'";
  ASSERT_TRUE(wait_until([&] { return one_text(paired) == std::to_string(kPairs); },
                         std::chrono::seconds(30)))
      << one_text(paired) << " of " << kPairs << " songs catalogued with their CD+G";
  EXPECT_EQ(ok("get_song_count_cmd"), std::to_string(kPairs));
  EXPECT_EQ(events_named(events_, "library-watcher-error"), std::vector<RecordedEvent>{});
}

// The number of inotify watches this process holds.
std::size_t inotify_watch_count() {
  std::size_t count = 0;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc/self/fdinfo", ec)) {
    std::ifstream in(entry.path());
    for (std::string line; std::getline(in, line);) {
      count += line.starts_with("inotify wd:") ? 1 : 0;
    }
  }
  return count;
}

// A temporary folder on a memory file system where there is one (/dev/shm), where a tree of many
// thousand folders is made and removed in a fraction of the time a disk takes; a `TempDir`
// otherwise.
class MemoryTempDir {
public:
  MemoryTempDir() {
    std::string name = "/dev/shm/corvella-XXXXXX";
    if (::mkdtemp(name.data()) != nullptr) {
      path_ = name;
    } else {
      fallback_.emplace();
      path_ = fallback_->path();
    }
  }
  MemoryTempDir(const MemoryTempDir&) = delete;
  MemoryTempDir& operator=(const MemoryTempDir&) = delete;
  ~MemoryTempDir() {
    if (!fallback_) {
      std::error_code ec;
      fs::remove_all(path_, ec);
    }
  }
  const fs::path& path() const { return path_; }

private:
  std::optional<support::testing::TempDir> fallback_;
  fs::path path_;
};

// Destroying the watcher while its thread walks a large tree just moved in (watching each of its
// folders) ends the walk at once: the destructor returns within milliseconds, not when the walk
// is done.
TEST(InotifyFolderWatcher, DestroyingTheWatcherEndsAWalkOfALargeTreeAtOnce) {
  MemoryTempDir dir;
  const fs::path library = dir.path() / "library";
  const fs::path incoming = dir.path() / "incoming" / "Big";
  fs::create_directories(library);
  constexpr std::size_t kOuter = 100;
  constexpr std::size_t kInner = 200;
  for (std::size_t i = 0; i < kOuter; ++i) {
    for (std::size_t j = 0; j < kInner; ++j) {
      fs::create_directories(incoming / fmt::format("{:03}", i) / fmt::format("{:03}", j));
    }
  }
  const std::size_t folders = kOuter * kInner + kOuter + 1;
  HeldHandler held;
  auto watcher = make_inotify_folder_watcher(held.handler());
  ASSERT_TRUE(watcher) << watcher.error();
  ASSERT_TRUE((*watcher)->watch(library));
  const std::size_t before = inotify_watch_count();
  fs::rename(incoming, library / "Big");
  ASSERT_TRUE(wait_until([&] { return inotify_watch_count() >= before + 200; }))
      << "the walk began";
  const std::size_t walked = inotify_watch_count() - before;
  const auto start = std::chrono::steady_clock::now();
  watcher->reset();
  const auto took =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start);
  std::cout << fmt::format("destroyed in {:.2f} ms with the walk at {} of {} folders (goal: a few "
                           "ms; hard bound 100 ms)\n",
                           took.count(), walked, folders);
  EXPECT_LT(walked, folders) << "the walk was still going";
  EXPECT_LT(took.count(), 100.0);
}

// Lines written to a /proc file; false when it could not be written.
bool write_text(const char* path, const std::string& text) {
  std::ofstream out(path);
  out << text;
  out.flush();
  return static_cast<bool>(out);
}

// Runs `fn` in a child process with a user namespace of its own, where the system's limit of
// inotify watches is `limit` (the watches of the whole machine count beside it as before); none
// when no such namespace can be made here.
std::optional<std::vector<std::string>>
run_with_watch_limit(int limit, const std::function<std::vector<std::string>()>& fn) {
  const std::string map = fmt::format("0 {} 1", ::geteuid());
  const std::string group_map = fmt::format("0 {} 1", ::getegid());
  const auto lines = support::testing::run_bounded(
      [&]() -> std::vector<std::string> {
        if (::unshare(CLONE_NEWUSER) != 0 || !write_text("/proc/self/setgroups", "deny") ||
            !write_text("/proc/self/uid_map", map) ||
            !write_text("/proc/self/gid_map", group_map) ||
            !write_text("/proc/sys/user/max_inotify_watches", std::to_string(limit))) {
          return {"no namespace"};
        }
        return fn();
      },
      std::chrono::seconds(60));
  if (lines && *lines == std::vector<std::string>{"no namespace"}) {
    return std::nullopt;
  }
  return lines;
}

// Folders that could not be watched for the watch limit are tried again, when a watch of the
// watcher is freed (its folder removed) or at the retry interval (watches freed elsewhere), and
// are reported missed once watched; each refusal is reported once.
TEST(InotifyFolderWatcher, AFolderThatCouldNotBeWatchedIsTriedAgain) {
  struct Case {
    const char* name;
    std::chrono::milliseconds retry;
    bool free_own_watch; // remove a watched folder; otherwise close another watcher's watches
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"a watch of the watcher freed",
       kNeverByTime.retry,
       true,
       {"A: missed 2, watched", "B: missed 1, not watched"}},
      {"the retry interval",
       std::chrono::milliseconds(20),
       false,
       {"A: missed 2, watched", "B: missed 2, watched"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    support::testing::TempDir dir;
    const fs::path library = dir.path() / "library";
    const auto lines = run_with_watch_limit(4, [&] {
      // The watcher's root and "Gone", and another watcher's two, fill the limit.
      fs::create_directories(library / "Gone");
      for (const char* name : {"A", "B"}) {
        write_song_file(dir.path() / "incoming" / name / "Before.mp3");
      }
      fs::create_directories(dir.path() / "held 1");
      fs::create_directories(dir.path() / "held 2");
      const int other = ::inotify_init1(IN_CLOEXEC);
      for (const char* name : {"held 1", "held 2"}) {
        ::inotify_add_watch(other, (dir.path() / name).c_str(), IN_CREATE);
      }
      HeldHandler held;
      auto watcher = inotify_folder_watcher_factory(
          {.settle = kNeverByTime.settle, .retry = c.retry})(held.handler());
      if (!watcher || !(*watcher)->watch(library)) {
        return std::vector<std::string>{"no watcher"};
      }
      const auto missed = [&](const char* name) {
        const auto seen = held.seen();
        return std::count_if(seen.begin(), seen.end(), [&](const FolderNotification& n) {
          return n && n->kind == FolderEventKind::Missed &&
                 std::find(n->paths.begin(), n->paths.end(), library / name) != n->paths.end();
        });
      };
      for (const char* name : {"A", "B"}) {
        fs::rename(dir.path() / "incoming" / name, library / name);
      }
      std::vector<std::string> out;
      if (!wait_until([&] { return missed("A") == 1 && missed("B") == 1; })) {
        out.push_back("not refused: " + described(held.seen()));
      }
      if (c.free_own_watch) {
        fs::remove_all(library / "Gone");
      } else {
        ::close(other);
      }
      if (!wait_until([&] { return missed("A") == 2 && (c.free_own_watch || missed("B") == 2); })) {
        out.push_back("not tried again: " + described(held.seen()));
      }
      write_song_file(library / "A" / "After.mp3");
      if (!wait_until(
              [&] { return held.saw(FolderEventKind::Create, library / "A" / "After.mp3"); })) {
        out.push_back("A's new song not seen");
      }
      for (const char* name : {"A", "B"}) {
        out.push_back(
            fmt::format("{}: missed {}, {}", name, missed(name),
                        has_inotify_watch_on(library / name) ? "watched" : "not watched"));
      }
      for (const FolderNotification& n : held.seen()) {
        if (!n) {
          out.push_back(n.error());
        }
      }
      out.push_back((*watcher)->running() ? "running" : "stopped");
      return out;
    });
    if (!lines) {
      GTEST_SKIP() << "no user namespace with a watch limit of its own can be made here";
    }
    std::vector<std::string> expected = c.expected;
    for (const char* name : {"A", "B"}) {
      expected.push_back(
          fmt::format("Watch limit reached; {} is not watched", (library / name).string()));
    }
    expected.push_back("running");
    EXPECT_EQ(*lines, expected);
  }
}

} // namespace
} // namespace corvella::host::testing
