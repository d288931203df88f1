// Folder watcher benchmark: in a watched library whose catalog holds 100k songs, the time from a
// song file being written (and closed) to its being found by a search; then a batch of 20 files
// written at once, until all 20 are found. Each beside two direct runs over the same catalog:
// the watcher's change handler called without a watcher (what inotify and the watcher's thread
// add), and the catalog's one-file import on an open connection (the goal: within 1.5x). Beside
// them, that import made on a thread of its own while the writer waits, then the search: what
// handing the work to another thread costs on this machine, which a watcher cannot avoid. Every
// run writes its files and ends with the same search through the search command. Last, the
// steps of one import timed one by one, on a fresh connection and on a kept one.
//
// With "folder-change" after the size, it measures the watcher's start on the library's parent
// folder instead, which moves the stored path of every song, beside the first import of the
// same library (a scan of its files, written on disk for it) and the catalog's bulk import of
// the same songs alone: how long each takes, with the longest wait of the other commands (a
// search, the watcher's status) called meanwhile, in three rounds on fresh catalogs. The change
// is measured on two catalogs of the same songs: the scan's, whose rows are in path order, and
// one whose rows were imported in shuffled order (as songs added over months are). The goal:
// each change no longer than the first import, the other commands under 250 ms.
//
// With "pack", it copies packs of songs (MP3 and CD+G files with upper-case names, as older packs
// have them) into an empty watched library, one flat folder beside folders of 100 songs, at 1,000,
// 5,000 and 20,000 songs: the time from the first file written until the last song is found by a
// search. The goal: the flat folder within 1.3x of the folders of 100 at each size, growing no
// faster.
//
// With "stop" after the size, a library of that many song files on disk, none catalogued, whose
// watcher reports it missed whole (as after a full queue), so that it catches up with every song:
// one whole catch-up is timed, then the watcher is stopped (each time on a fresh catalog) a tenth,
// half and nine tenths of that time into it (listing, importing, building the indexes and
// version groups), through a loop that runs the page's calls one at a time as the main loop
// does, with searches around it. The goal: the stop answered, and no other call waiting, longer
// than 250 ms; nothing imported once the stop has answered.
//
// Usage: corvella_host_watcher_bench [catalog size] [folder-change | pack | stop] (default
// 100000; pack takes no size). Works in a temporary folder that it removes at the end.
#include "corvella/catalog/import.h"
#include "corvella/catalog/scanner.h"
#include "corvella/catalog/schema.h"
#include "corvella/catalog/song_queries.h"
#include "corvella/catalog/statement.h"
#include "corvella/catalog/testing/synthetic_library.h"
#include "corvella/host/command_table/dispatcher.h"
#include "corvella/host/commands/catalog_commands.h"
#include "corvella/host/commands/library_scan.h"
#include "corvella/host/commands/library_watcher_commands.h"
#include "corvella/host/library/catalog_connection.h"
#include "corvella/host/library/library_change_handler.h"
#include "corvella/host/platform/inotify_folder_watcher.h"
#include "corvella/host/state/shared_state.h"
#include "corvella/host/testing/call_loop.h"
#include "corvella/host/testing/missed_folder_watcher.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <unistd.h>
#include <vector>

namespace corvella::host {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kBlocks = 3;
constexpr int kSingleRounds = 15; // per block
constexpr int kBatchRounds = 4;   // per block
constexpr int kBatchFiles = 20;
constexpr double kGoal = 1.5;

[[noreturn]] void fail(std::string_view what, std::string_view why) {
  fmt::print(stderr, "{} failed: {}\n", what, why);
  std::exit(1);
}

// A connection initialised like every connection of the host (WAL, synchronous NORMAL).
catalog::Connection open_or_fail(const fs::path& db_path) {
  auto db = open_initialized_catalog(db_path);
  if (!db) {
    fail("open", db.error());
  }
  return std::move(*db);
}

// Collects the file paths that "library-file-added" names and wakes the waiter.
class AnnouncedFiles final : public EventSink {
public:
  void emit(std::string_view event, std::string payload) override {
    if (event == "library-watcher-error") {
      fail("watcher", payload);
    }
    if (event != "library-file-added") {
      return;
    }
    constexpr std::string_view key = R"("filepath":")";
    const std::size_t start = payload.find(key) + key.size();
    const std::lock_guard lock(mutex_);
    files_.insert(payload.substr(start, payload.find('"', start) - start));
    changed_.notify_all();
  }
  // Waits until every one of `filepaths` was announced.
  void wait_for(const std::vector<std::string>& filepaths) {
    std::unique_lock lock(mutex_);
    const auto all_in = [&] {
      return std::all_of(filepaths.begin(), filepaths.end(),
                         [&](const std::string& f) { return files_.contains(f); });
    };
    if (!changed_.wait_for(lock, std::chrono::seconds(30), all_in)) {
      fail("waiting for the watcher", fmt::format("{} files not all announced", filepaths.size()));
    }
  }

private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::set<std::string> files_;
};

class NoWindows final : public WindowFacility {
public:
  AppWindow* find_window(std::string_view) override { return nullptr; }
};

// A song file of a few kilobytes, written and closed.
void write_song(const fs::path& path) {
  std::ofstream out(path, std::ios::binary);
  out << std::string(16 * 1024, 'x');
}

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The catalog's one-file import on a thread of its own, with a connection it keeps: `import`
// hands the thread one entry and waits until it is imported.
class ImportThread {
public:
  explicit ImportThread(const fs::path& db_path)
      : db_(open_or_fail(db_path)), thread_([this] { run(); }) {}
  ~ImportThread() {
    {
      const std::lock_guard lock(mutex_);
      quit_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  ImportThread(const ImportThread&) = delete;
  ImportThread& operator=(const ImportThread&) = delete;

  void import(const catalog::SongEntry& entry) {
    std::unique_lock lock(mutex_);
    job_ = entry;
    changed_.notify_all();
    changed_.wait(lock, [&] { return !job_; });
    if (!error_.empty()) {
      fail("handed import", error_);
    }
  }

private:
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return job_ || quit_; });
      if (quit_) {
        return;
      }
      const catalog::SongEntry entry = *job_;
      lock.unlock();
      auto done = catalog::insert_songs_batch(db_, std::span(&entry, 1));
      lock.lock();
      if (!done) {
        error_ = done.error().message();
      }
      job_.reset();
      changed_.notify_all();
    }
  }

  catalog::Connection db_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<catalog::SongEntry> job_;
  std::string error_;
  bool quit_ = false;
  std::thread thread_; // last: starts once the rest is in place
};

// How a bench's library is made: rows imported straight into the catalog, with their folders
// made on disk (empty), or its files written on disk and nothing catalogued yet.
enum class Fill { Catalog, Files };

struct Bench {
  explicit Bench(std::size_t catalog_size, Fill fill = Fill::Catalog)
      : root(fs::temp_directory_path() / fmt::format("corvella-watcher-bench-{}", ::getpid())),
        library(root / "library"), unwatched(root / "unwatched"), queue(make_audio_queue()),
        state(SharedStateInit{.cmd_tx = queue.first,
                              .db_path = root / "catalog.db",
                              .library_path = std::nullopt,
                              .playlist = {},
                              .session = nullptr}),
        app(sink, windows) {
    fs::remove_all(root);
    fs::create_directories(library);
    fs::create_directories(unwatched);
    if (fill == Fill::Catalog) {
      fill_catalog(catalog_size);
    } else {
      write_files(catalog_size);
    }
  }
  // The watcher stops before its folder goes, which it would otherwise report as an error.
  ~Bench() {
    static_cast<void>(commands::stop_library_watcher(state.library_watcher));
    fs::remove_all(root);
  }

  // One bulk import of generated rows, with their folders made on disk (empty), so the watcher
  // watches the library's folder tree.
  void fill_catalog(std::size_t size) {
    const auto lib = catalog::testing::make_library(size);
    std::set<std::string> folders;
    for (const catalog::SongEntry& e : lib.entries) {
      folders.insert(e.filepath.substr(0, e.filepath.find('/')));
    }
    for (const std::string& f : folders) {
      fs::create_directories(library / f);
      fs::create_directories(unwatched / f);
    }
    auto db = open_catalog_connection(state.db.lock()->db_path);
    if (!db) {
      fail("open", db.error());
    }
    if (auto done = catalog::init_database(*db); !done) {
      fail("schema", done.error().message());
    }
    if (auto done = catalog::insert_songs_batch(*db, lib.entries); !done) {
      fail("bulk import", done.error().message());
    }
    fmt::print("catalog: {} rows in {} folders\n", lib.entries.size(), folders.size());
  }

  // Writes the song files of a library of `size` songs (empty, with their CD+G partners) under
  // the library folder; catalogues nothing.
  void write_files(std::size_t size) {
    const auto lib = catalog::testing::make_library(size);
    std::set<std::string> folders;
    for (const catalog::SongEntry& e : lib.entries) {
      const std::string folder = e.filepath.substr(0, e.filepath.find('/'));
      if (folders.insert(folder).second) {
        fs::create_directories(library / folder);
      }
      for (const std::optional<std::string>& file : {std::optional(e.filepath), e.cdg_path}) {
        if (file && !std::ofstream(library / *file)) {
          fail("write", (library / *file).string());
        }
      }
    }
    if (size > 0) {
      fmt::print("library: {} songs in {} folders on disk\n", lib.entries.size(), folders.size());
    }
  }

  // The bench's n-th new song: its path relative to the library, in one of its folders.
  static std::string song_filepath(int n) {
    return fmt::format("Disc {:03}/Bench Singer - Zq{}x Song.mp3", n % 400, n);
  }

  // Searches for the n-th song through the search command until it is found once.
  void expect_found(int n) {
    auto page = commands::search_songs_cmd(state.db, fmt::format("zq{}x", n), 1, 20);
    if (!page) {
      fail("search", page.error());
    }
    if (page->total_count != 1) {
      fail("search", fmt::format("song {} found {} times", n, page->total_count));
    }
  }

  // Writes the songs in a folder of the same shape that is not watched, imports each with
  // `import`, then finds them.
  template <class Import> double direct(std::span<const int> songs, Import import) {
    const auto start = Clock::now();
    for (int n : songs) {
      const fs::path path = unwatched / song_filepath(n);
      write_song(path);
      import(path);
    }
    for (int n : songs) {
      expect_found(n);
    }
    return ms_since(start);
  }

  // The catalog's one-file import on the bench's own open connection.
  double import_alone(std::span<const int> songs, catalog::Connection& db) {
    return direct(songs, [&](const fs::path& path) {
      const auto entry = catalog::scan_single_file_in_root(unwatched, path);
      if (!entry) {
        fail("describe", path.string());
      }
      if (auto done = catalog::insert_songs_batch(db, std::span(&*entry, 1)); !done) {
        fail("import", done.error().message());
      }
    });
  }

  // The same import made on `worker`'s thread while this one waits.
  double import_handed(std::span<const int> songs, ImportThread& worker) {
    return direct(songs, [&](const fs::path& path) {
      const auto entry = catalog::scan_single_file_in_root(unwatched, path);
      if (!entry) {
        fail("describe", path.string());
      }
      worker.import(*entry);
    });
  }

  // The watcher's change handler called directly, as the watcher's thread calls it: the import on
  // the handler's kept connection, the count and the event.
  double handler_alone(std::span<const int> songs, LibraryChangeHandler& handler) {
    return direct(songs, [&](const fs::path& path) {
      handler(FolderEvent{FolderEventKind::Create, {path}});
    });
  }

  // Writes the songs into the watched library, waits for the watcher to announce every one,
  // then finds them.
  double watched(std::span<const int> songs) {
    std::vector<std::string> filepaths;
    for (int n : songs) {
      filepaths.push_back(song_filepath(n));
    }
    const auto start = Clock::now();
    for (const std::string& filepath : filepaths) {
      write_song(library / filepath);
    }
    sink.wait_for(filepaths);
    for (int n : songs) {
      expect_found(n);
    }
    return ms_since(start);
  }

  fs::path root;
  fs::path library;
  fs::path unwatched;
  std::pair<AudioCmdSender, AudioCmdReceiver> queue;
  SharedState state;
  AnnouncedFiles sink;
  NoWindows windows;
  AppHandle app;
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double p90(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() * 9 / 10];
}

// Where the time goes for one file: each step of an import on a fresh connection, then the
// import and the count on a connection kept open, as the change handler keeps its own.
void print_breakdown(Bench& bench, int& next, catalog::Connection& warm) {
  const fs::path db_path = bench.state.db.lock()->db_path;
  std::vector<double> open_init, import_fresh, count_fresh, close_fresh, import_warm, count_warm;
  const auto describe = [&] {
    const fs::path path = bench.unwatched / Bench::song_filepath(next++);
    write_song(path);
    return *catalog::scan_single_file_in_root(bench.unwatched, path);
  };
  for (int round = 0; round < kSingleRounds; ++round) {
    const catalog::SongEntry entry = describe();
    auto start = Clock::now();
    std::optional<catalog::Connection> db(open_or_fail(db_path));
    open_init.push_back(ms_since(start));
    start = Clock::now();
    (void)catalog::insert_songs_batch(*db, std::span(&entry, 1));
    import_fresh.push_back(ms_since(start));
    start = Clock::now();
    (void)catalog::get_song_count(*db);
    count_fresh.push_back(ms_since(start));
    start = Clock::now();
    db.reset();
    close_fresh.push_back(ms_since(start));
  }
  for (int round = 0; round < kSingleRounds; ++round) {
    const catalog::SongEntry entry = describe();
    auto start = Clock::now();
    (void)catalog::insert_songs_batch(warm, std::span(&entry, 1));
    import_warm.push_back(ms_since(start));
    start = Clock::now();
    (void)catalog::get_song_count(warm);
    count_warm.push_back(ms_since(start));
  }
  fmt::print("steps (medians): fresh connection: open+schema {:.2f} ms, import {:.2f} ms, count "
             "{:.2f} ms, close {:.2f} ms; kept connection: import {:.2f} ms, count {:.2f} ms\n",
             median(open_init), median(import_fresh), median(count_fresh), median(close_fresh),
             median(import_warm), median(count_warm));
}

// The three series of one case, timed in turn so that load on the machine falls on each alike.
struct Series {
  std::vector<double> watched, handler, import, handed;
};

void print_case(std::string_view what, const Series& s) {
  const double ratio = median(s.watched) / median(s.import);
  fmt::print("{}\n"
             "  watched library, written to found   {:8.2f} ms (p90 {:8.2f})\n"
             "  change handler alone, no watcher    {:8.2f} ms (p90 {:8.2f})\n"
             "  one-file imports alone              {:8.2f} ms (p90 {:8.2f})\n"
             "  the imports handed to a thread      {:8.2f} ms (p90 {:8.2f})\n"
             "  watched / imports alone {:.2f} (goal <= {:.1f}: {}); watched / handler {:.2f}; "
             "handed / imports alone {:.2f}\n",
             what, median(s.watched), p90(s.watched), median(s.handler), p90(s.handler),
             median(s.import), p90(s.import), median(s.handed), p90(s.handed), ratio, kGoal,
             ratio <= kGoal ? "met" : "MISSED", median(s.watched) / median(s.handler),
             median(s.handed) / median(s.import));
}

// How long a library command took, made on a thread as the runtime makes it, and the longest
// wait of the other commands that this thread called over and over meanwhile.
struct Beside {
  double duration = 0;
  double longest_wait = 0;
  std::size_t calls = 0;
};

template <class Command> Beside beside_other_commands(Bench& bench, Command&& command) {
  std::atomic<bool> done{false};
  Beside measured;
  std::thread job([&] {
    const auto start = Clock::now();
    command();
    measured.duration = ms_since(start);
    done = true;
  });
  const auto timed = [&](auto&& call) {
    const auto start = Clock::now();
    call();
    measured.longest_wait = std::max(measured.longest_wait, ms_since(start));
    ++measured.calls;
  };
  while (!done) {
    timed([&] { (void)commands::search_songs_cmd(bench.state.db, "love", 1, 20); });
    timed([&] { (void)commands::get_library_watcher_status(bench.state.library_watcher); });
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  job.join();
  return measured;
}

constexpr double kLongestWaitGoalMs = 250;

std::string_view met(bool ok) {
  return ok ? "met" : "MISSED";
}

constexpr int kFolderChangeRounds = 3;

// One round on fresh catalogs: the first import of the library (a scan of its files), the
// watcher's start on it, then the watcher's start on the library's parent folder, which moves the
// stored path of every song; then the same start on a catalog of the same songs imported in
// shuffled order. Beside them, the catalog's bulk import of the same songs alone, into a catalog
// of its own: the import part of the first import.
struct FolderChangeRound {
  Beside bulk_import;
  Beside import;
  Beside change;          // of the scan's catalog, rows in path order
  Beside shuffled_change; // of the catalog imported in shuffled order
};

// A library job on `folder` in the bench's line, as a dispatched call asks for one.
LibraryRequest ask_or_fail(Bench& bench, LibraryJob kind, const fs::path& folder) {
  auto asked = ask_library_job(bench.state.library_line, kind, folder.string());
  if (!asked) {
    fail(fmt::format("asking for a library job on {}", folder.string()), asked.error());
  }
  return std::move(*asked);
}

void start_watcher_or_fail(Bench& bench, const fs::path& folder) {
  if (auto started = commands::start_library_watcher(
          ask_or_fail(bench, LibraryJob::FolderChange, folder), bench.state.library_watcher,
          bench.state.db, bench.app, make_inotify_folder_watcher);
      !started) {
    fail(fmt::format("start_library_watcher on {}", folder.string()), started.error());
  }
}

// The bench's catalog from now on: a new, empty one named `name`, the last one removed.
void use_fresh_catalog(Bench& bench, const std::string& name) {
  (void)commands::stop_library_watcher(bench.state.library_watcher);
  auto db = bench.state.db.lock();
  db->conn.reset();
  for (const char* end : {"", "-wal", "-shm"}) {
    fs::remove(db->db_path.string() + end);
  }
  db->db_path = bench.root / name;
}

// The library's songs imported into the bench's catalog in shuffled order, for the library
// folder: their ids not in the order of their paths.
void import_shuffled(Bench& bench) {
  auto entries = catalog::scan_library(bench.library);
  if (!entries) {
    fail("scan", entries.error().message());
  }
  std::shuffle(entries->begin(), entries->end(), std::mt19937(7));
  auto db = open_or_fail(bench.state.db.lock()->db_path);
  if (auto done = catalog::insert_songs_batch(
          db, *entries, catalog::ScannedFolder{bench.library, catalog::WhenNoneSaved::SaveScanned});
      !done) {
    fail("shuffled import", done.error().message());
  }
}

// The watcher's start on the library's parent folder, after one on the library itself; fails
// unless every stored path was moved under the parent.
Beside change_to_parent(Bench& bench, std::size_t catalog_size) {
  start_watcher_or_fail(bench, bench.library);
  const Beside change =
      beside_other_commands(bench, [&] { start_watcher_or_fail(bench, bench.root); });
  auto db = open_or_fail(bench.state.db.lock()->db_path);
  auto moved =
      catalog::Statement::prepare(db, "SELECT COUNT(*) FROM songs WHERE filepath LIKE 'library/%'");
  const std::int64_t under = moved ? catalog::query_int64(*moved).value_or(-1) : -1;
  if (under != static_cast<std::int64_t>(catalog_size)) {
    fail("folder change", fmt::format("{} paths under the parent", under));
  }
  return change;
}

FolderChangeRound folder_change_round(Bench& bench, std::size_t catalog_size, int round) {
  use_fresh_catalog(bench, fmt::format("catalog-{}.db", round));
  FolderChangeRound measured;
  {
    const fs::path alone = bench.root / "bulk-import.db";
    const auto lib = catalog::testing::make_library(catalog_size);
    {
      auto db = open_or_fail(alone);
      measured.bulk_import = beside_other_commands(bench, [&] {
        if (auto done = catalog::insert_songs_batch(db, lib.entries); !done) {
          fail("bulk import", done.error().message());
        }
      });
    }
    for (const char* end : {"", "-wal", "-shm"}) {
      fs::remove(alone.string() + end);
    }
  }
  measured.import = beside_other_commands(bench, [&] {
    if (auto scanned =
            commands::scan_library_cmd(ask_or_fail(bench, LibraryJob::Scan, bench.library),
                                       bench.state.library_watcher, bench.state.db, bench.app);
        !scanned) {
      fail("scan_library_cmd", scanned.error());
    }
  });
  measured.change = change_to_parent(bench, catalog_size);
  use_fresh_catalog(bench, fmt::format("shuffled-{}.db", round));
  import_shuffled(bench);
  measured.shuffled_change = change_to_parent(bench, catalog_size);
  fmt::print("  round {}: bulk import alone {:.0f} ms; first import {:.0f} ms (longest wait "
             "{:.1f} ms); folder change {:.0f} ms (longest wait {:.1f} ms), in shuffled order "
             "{:.0f} ms (longest wait {:.1f} ms)\n",
             round + 1, measured.bulk_import.duration, measured.import.duration,
             measured.import.longest_wait, measured.change.duration, measured.change.longest_wait,
             measured.shuffled_change.duration, measured.shuffled_change.longest_wait);
  return measured;
}

// The rounds, then the medians beside the goals: each change no longer than the first import, the
// other commands under 250 ms throughout the changes. Last, what setting the watch up on the
// parent folder costs alone (each change includes it).
int run_folder_change(std::size_t catalog_size) {
  Bench bench(catalog_size, Fill::Files);
  std::vector<double> bulk_imports;
  std::vector<double> imports;
  std::vector<double> changes;
  std::vector<double> shuffled_changes;
  double longest_wait = 0;
  for (int round = 0; round < kFolderChangeRounds; ++round) {
    const FolderChangeRound r = folder_change_round(bench, catalog_size, round);
    bulk_imports.push_back(r.bulk_import.duration);
    imports.push_back(r.import.duration);
    changes.push_back(r.change.duration);
    shuffled_changes.push_back(r.shuffled_change.duration);
    longest_wait = std::max({longest_wait, r.change.longest_wait, r.shuffled_change.longest_wait});
  }
  const double bulk_import = median(bulk_imports);
  const double import = median(imports);
  for (const auto& [order, durations] : {std::pair{"path order (a scan's)", changes},
                                         std::pair{"shuffled order", shuffled_changes}}) {
    const double change = median(durations);
    fmt::print(
        "folder change at {} songs, catalog in {} (medians of {} rounds): {:.0f} ms, goal no "
        "longer than the first import ({:.0f} ms): {} ({:.2f}x; {:.2f}x the bulk import "
        "alone, {:.0f} ms)\n",
        catalog_size, order, kFolderChangeRounds, change, import, met(change <= import),
        change / import, change / bulk_import, bulk_import);
  }
  fmt::print("longest wait of another command during the changes {:.1f} ms, goal under {:.0f} ms: "
             "{}\n",
             longest_wait, kLongestWaitGoalMs, met(longest_wait < kLongestWaitGoalMs));
  const auto start = Clock::now();
  auto watcher = make_inotify_folder_watcher([](const FolderNotification&) {});
  if (!watcher || !(*watcher)->watch(bench.root)) {
    fail("watch", "the parent folder");
  }
  fmt::print("  of which the watch's set-up on the parent folder alone: {:.0f} ms\n",
             ms_since(start));
  return 0;
}

constexpr double kPackGoal = 1.3;
constexpr int kPackRounds = 3;

// Copies `songs` songs into the watched, empty library, in folders of `per_folder` songs, and
// waits until the catalog holds them all and the last is found; the time from the first write.
double copy_pack(std::size_t songs, std::size_t per_folder) {
  Bench bench(0, Fill::Files);
  start_watcher_or_fail(bench, bench.library);
  auto db = open_or_fail(bench.state.db.lock()->db_path);
  const std::string block(1024, 'x');
  const auto start = Clock::now();
  for (std::size_t i = 0; i < songs; ++i) {
    const fs::path folder = bench.library / fmt::format("Pack {:04}", i / per_folder);
    if (i % per_folder == 0) {
      fs::create_directories(folder);
    }
    const std::string stem = fmt::format("SC{:05}-01 - Pack Singer - Zq{}x Song", i, i);
    for (const char* extension : {".MP3", ".CDG"}) {
      if (!(std::ofstream(folder / (stem + extension), std::ios::binary) << block)) {
        fail("write", (folder / (stem + extension)).string());
      }
    }
  }
  const auto deadline = Clock::now() + std::chrono::minutes(10);
  while (catalog::get_song_count(db).value_or(0) != static_cast<std::int64_t>(songs)) {
    if (Clock::now() > deadline) {
      fail("pack", fmt::format("{} of {} songs catalogued", catalog::get_song_count(db).value_or(0),
                               songs));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  bench.expect_found(static_cast<int>(songs - 1));
  const double took = ms_since(start);
  auto paired =
      catalog::Statement::prepare(db, "SELECT COUNT(*) FROM songs WHERE cdg_path LIKE '%.CDG'");
  const std::int64_t with_cdg = paired ? catalog::query_int64(*paired).value_or(-1) : -1;
  if (with_cdg != static_cast<std::int64_t>(songs)) {
    fail("pack", fmt::format("{} of {} songs paired with their CD+G file", with_cdg, songs));
  }
  return took;
}

int run_packs() {
  const std::size_t sizes[] = {1000, 5000, 20000};
  std::vector<double> flat, foldered;
  bool held = true;
  for (const std::size_t songs : sizes) {
    // The medians of rounds taken in turn, so that load on the machine falls on both alike.
    std::vector<double> flat_rounds, foldered_rounds;
    for (int round = 0; round < kPackRounds; ++round) {
      foldered_rounds.push_back(copy_pack(songs, 100));
      flat_rounds.push_back(copy_pack(songs, songs));
    }
    foldered.push_back(median(foldered_rounds));
    flat.push_back(median(flat_rounds));
    const double ratio = flat.back() / foldered.back();
    held = held && ratio <= kPackGoal;
    fmt::print("pack of {} songs, upper-case names (medians of {} rounds): one folder {:.0f} ms, "
               "folders of 100 {:.0f} ms: {:.2f}x, goal within {:.1f}x: {}\n",
               songs, kPackRounds, flat.back(), foldered.back(), ratio, kPackGoal,
               met(ratio <= kPackGoal));
  }
  const double flat_growth = flat.back() / flat.front();
  const double foldered_growth = foldered.back() / foldered.front();
  const bool no_faster = flat_growth <= foldered_growth * kPackGoal;
  fmt::print("growth from {} to {} songs: one folder x{:.1f}, folders of 100 x{:.1f}, goal no "
             "faster (within {:.1f}x): {}\n",
             sizes[0], sizes[2], flat_growth, foldered_growth, kPackGoal, met(no_faster));
  fmt::print("packs complete: {}\n", held && no_faster ? "yes" : "NO");
  return 0;
}

// A watcher that catches up with a library of `size` song files, none catalogued: started, then
// `stop` is called with the time since its start and a count of the catalogued songs.
template <class Stop> void catch_up(std::size_t size, Stop&& stop) {
  Bench bench(size, Fill::Files);
  const auto start = Clock::now();
  if (auto started = commands::start_library_watcher(
          ask_or_fail(bench, LibraryJob::FolderChange, bench.library), bench.state.library_watcher,
          bench.state.db, bench.app, testing::MissedFolderWatcher::make);
      !started) {
    fail("start_library_watcher", started.error());
  }
  stop(bench, start, [&] {
    auto db = open_or_fail(bench.state.db.lock()->db_path);
    return catalog::get_song_count(db).value_or(-1);
  });
}

// How long a whole catch-up of `size` songs takes, until every song is catalogued.
double whole_catch_up(std::size_t size) {
  double took = 0;
  catch_up(size, [&](Bench&, Clock::time_point start, const auto& songs) {
    while (songs() < static_cast<std::int64_t>(size)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    took = ms_since(start);
  });
  return took;
}

// A stop `at` ms into a catch-up of `size` songs, through a loop that runs the page's calls one at
// a time as the main loop does, with searches around it; answers whether it met the goal.
bool stop_round(std::size_t size, double at) {
  bool ok = false;
  catch_up(size, [&](Bench& bench, Clock::time_point start, const auto& songs) {
    const Dispatcher dispatcher(bench.state, bench.app, [](std::function<void()>) {
      fail("stop", "no asynchronous call is made");
    });
    std::this_thread::sleep_until(start + std::chrono::duration<double, std::milli>(at));
    testing::CallSeen seen;
    {
      testing::CallLoop loop(dispatcher);
      seen = testing::call_beside_searches(loop, "stop_library_watcher");
    }
    const std::int64_t at_stop = songs();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const std::int64_t later = songs();
    ok = seen.call.count() < kLongestWaitGoalMs &&
         seen.longest_other.count() < kLongestWaitGoalMs && later == at_stop;
    fmt::print("  stop at {:.0f} ms ({} of {} songs in): answered in {} ms, longest other call {} "
               "ms (goal: both under {:.0f} ms), {} imported after: {}\n",
               at, at_stop, size, seen.call.count(), seen.longest_other.count(), kLongestWaitGoalMs,
               later - at_stop, met(ok));
  });
  return ok;
}

// Stops at a tenth of a whole catch-up's time (its listing), at half (its import) and at nine
// tenths (the import's end: indexes and version groups).
int run_stops(std::size_t size) {
  const double whole = whole_catch_up(size);
  fmt::print("a whole catch-up of {} songs: {:.0f} ms\n", size, whole);
  bool all = true;
  for (const double part : {0.1, 0.5, 0.9}) {
    all = stop_round(size, whole * part) && all;
  }
  fmt::print("stops at once: {}\n", all ? "yes" : "NO");
  return 0;
}

int run(std::size_t catalog_size) {
  Bench bench(catalog_size);
  catalog::Connection own = open_or_fail(bench.state.db.lock()->db_path);
  start_watcher_or_fail(bench, bench.library);
  int next = 0;
  const auto songs = [&](int count) {
    std::vector<int> numbers(static_cast<std::size_t>(count));
    for (int& n : numbers) {
      n = next++;
    }
    return numbers;
  };
  // Each side runs a block of rounds in turn, so that each meets the catalog as it would in a
  // show (its own connection the only writer); the blocks alternate, so that load on the
  // machine falls on every side alike.
  const auto measure = [&](int rounds, int files) {
    Series s;
    for (int block = 0; block < kBlocks; ++block) {
      for (int round = 0; round < rounds; ++round) {
        s.watched.push_back(bench.watched(songs(files)));
      }
      LibraryChangeHandler handler(bench.app, bench.unwatched, bench.state.db.lock()->db_path);
      for (int round = 0; round < rounds; ++round) {
        s.handler.push_back(bench.handler_alone(songs(files), handler));
      }
      for (int round = 0; round < rounds; ++round) {
        s.import.push_back(bench.import_alone(songs(files), own));
      }
      ImportThread worker(bench.state.db.lock()->db_path);
      for (int round = 0; round < rounds; ++round) {
        s.handed.push_back(bench.import_handed(songs(files), worker));
      }
    }
    return s;
  };
  (void)measure(2, 1); // warms the shared connection and the page cache on every side
  print_case("one file", measure(kSingleRounds, 1));
  print_case(fmt::format("{} files at once", kBatchFiles), measure(kBatchRounds, kBatchFiles));
  print_breakdown(bench, next, own);
  return 0;
}

} // namespace
} // namespace corvella::host

int main(int argc, char** argv) {
  const std::size_t size = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100000;
  if (argc > 2 && std::string_view(argv[2]) == "folder-change") {
    return corvella::host::run_folder_change(size);
  }
  if (argc > 2 && std::string_view(argv[2]) == "stop") {
    return corvella::host::run_stops(size);
  }
  if (argc > 1 && std::string_view(argv[argc - 1]) == "pack") {
    return corvella::host::run_packs();
  }
  return corvella::host::run(size);
}
