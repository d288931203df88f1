// The folder watcher when things go wrong around it: events it lost (an overflowed queue), a
// catalog held by another writer past the busy timeout, and CD+G files that arrive after their
// songs.
#include "corvella/catalog/import.h"
#include "corvella/catalog/statement.h"
#include "corvella/host/commands/library_watcher_commands.h"
#include "corvella/host/library/catalog_connection.h"
#include "corvella/host/library/library_change_handler.h"
#include "corvella/host/testing/call_loop.h"
#include "corvella/host/testing/missed_folder_watcher.h"
#include "held_handler.h"
#include "host_fixture.h"
#include "library_test_support.h"

#include <atomic>
#include <cstdio>
#include <fmt/format.h>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

namespace corvella::host::testing {
namespace {

namespace fs = std::filesystem;

class LibraryCatchUpTest : public HostFixture {
protected:
  LibraryCatchUpTest() : library_(temp_.path() / "library") { fs::create_directories(library_); }
  // The watcher stops while the gate it calls through is still there.
  ~LibraryCatchUpTest() override {
    gate_.open();
    static_cast<void>(commands::stop_library_watcher(state_->library_watcher));
  }

  fs::path db_path() { return state_->db.lock()->db_path; }
  // The watcher's catalog connections give up waiting for a locked catalog after this long,
  // unless a test keeps the program's own busy timeout.
  static constexpr std::chrono::milliseconds kBusyTimeout{200};

  void start_watcher(catalog::ConnectionOptions options = {.busy_timeout = kBusyTimeout}) {
    ASSERT_TRUE(commands::start_library_watcher(
        ask_library(LibraryJob::FolderChange, library_), state_->library_watcher, state_->db,
        AppHandle(events_, windows_), gate_.factory(), options));
  }
  // A first song imported through the watcher: its connection is open from then on.
  void settle_first_import() {
    write_song_file(library_ / "First - Song.mp3");
    ASSERT_TRUE(wait_until([&] { return added_count(events_, "First - Song.mp3") == 1; }));
  }
  // With the watcher running, another connection takes the catalog's write lock, then the song
  // "Held - Song.mp3" is written and reaches the watcher's handler; the writer, still holding the
  // lock, or nothing when a step failed.
  std::optional<catalog::Connection> hold_catalog_as_a_song_arrives(
      catalog::ConnectionOptions options = {.busy_timeout = kBusyTimeout}) {
    start_watcher(options);
    settle_first_import();
    auto writer = open_catalog_connection(db_path());
    if (!writer || !writer->exec("BEGIN IMMEDIATE")) {
      return std::nullopt;
    }
    const std::size_t before = gate_.arrived();
    write_song_file(library_ / "Held - Song.mp3");
    if (!wait_until([&] { return gate_.arrived() > before; })) {
      return std::nullopt;
    }
    return std::move(*writer);
  }
  std::int64_t song_count() { return std::stoll(ok("get_song_count_cmd")); }
  std::string one_text(const std::string& sql) {
    auto db = open_catalog_connection(db_path());
    EXPECT_TRUE(db);
    auto row = catalog::Statement::prepare(*db, sql);
    EXPECT_TRUE(row);
    auto texts = catalog::collect_rows<std::string>(
        *row, [](const catalog::Statement& r) { return r.text_at(0); });
    return texts.empty() ? "" : texts.front();
  }
  std::vector<RecordedEvent> errors() { return events_named(events_, "library-watcher-error"); }

  fs::path library_;
  HeldHandler gate_; // real watchers, held at will
};

// A pack of songs (MP3 and CD+G, upper-case names as older packs have them) copied into one
// folder while the watcher reads nothing: four events a song, more than the kernel's queue holds.
// Every song is catalogued with its CD+G file, the page is told the watcher catches up, and no
// error is announced for what it recovered.
TEST_F(LibraryCatchUpTest, APackCopiedFasterThanTheQueueHoldsIsCataloguedWhole) {
  const fs::path pack = library_ / "Pack";
  fs::create_directories(pack);
  start_watcher();
  ASSERT_TRUE(wait_until([&] { return has_inotify_watch_on(pack); }));
  gate_.hold();
  write_song_file(library_ / "First - Song.mp3");
  ASSERT_TRUE(wait_until([&] { return gate_.arrived() > 0; }));
  const std::size_t songs = std::max<std::size_t>(5000, max_queued_events() / 4 + 500);
  for (std::size_t i = 0; i < songs; ++i) {
    const std::string stem = fmt::format("SC{:05}-01 - Artist {} - Title {}", i, i, i);
    write_song_file(pack / (stem + ".MP3"));
    write_song_file(pack / (stem + ".CDG"));
  }
  gate_.open();
  const auto every_song = static_cast<std::int64_t>(songs + 1);
  const auto caught_up = [&] {
    const auto catch_up = events_named(events_, "library-catch-up");
    return !catch_up.empty() &&
           catch_up.back().payload.find(R"("phase":"done")") != std::string::npos;
  };
  ASSERT_TRUE(wait_until([&] { return song_count() == every_song && caught_up(); },
                         std::chrono::seconds(240)))
      << song_count() << " of " << every_song
      << " songs; the queue overflowed: " << !events_named(events_, "library-catch-up").empty();
  EXPECT_EQ(one_text("SELECT CAST(COUNT(*) AS TEXT) FROM songs WHERE cdg_path LIKE 'Pack/%.CDG'"),
            std::to_string(songs));
  EXPECT_EQ(events_named(events_, "library-catch-up").front().payload,
            R"({"folder":)" + json_string(library_.string()) + R"(,"phase":"listing"})");
  EXPECT_EQ(errors(), std::vector<RecordedEvent>{});
}

// A folder listed again imports only what the catalog lacks (a new song, one whose size changed,
// one whose CD+G file came), with paths for the watched folder, and says how many it added.
TEST_F(LibraryCatchUpTest, AMissedFolderImportsWhatTheCatalogLacks) {
  LibraryChangeHandler handler(AppHandle(events_, windows_), library_, db_path());
  for (const char* name : {"A - Kept.mp3", "B - Grown.mp3", "Sub/C - Paired.mp3"}) {
    write_song_file(library_ / name);
    handler(FolderEvent{FolderEventKind::Create, {library_ / name}});
  }
  write_song_file(library_ / "B - Grown.mp3", 128);
  write_song_file(library_ / "Sub/C - Paired.cdg");
  write_song_file(library_ / "Sub/D - New.zip");
  handler(FolderEvent{FolderEventKind::Missed, {library_ / "Sub"}});
  handler(FolderEvent{FolderEventKind::Missed, {library_}});
  const std::string sub = json_string((library_ / "Sub").string());
  const std::string root = json_string(library_.string());
  EXPECT_EQ(events_named(events_, "library-catch-up"),
            (std::vector<RecordedEvent>{
                {"library-catch-up", R"({"folder":)" + sub + R"(,"phase":"listing"})"},
                {"library-catch-up",
                 R"({"added":2,"folder":)" + sub + R"(,"phase":"done","total_songs":4})"},
                {"library-catch-up", R"({"folder":)" + root + R"(,"phase":"listing"})"},
                {"library-catch-up",
                 R"({"added":1,"folder":)" + root + R"(,"phase":"done","total_songs":4})"}}));
  EXPECT_EQ(one_text("SELECT group_concat(filepath || ' ' || file_size || ' ' || "
                     "coalesce(cdg_path, '-'), ', ') FROM (SELECT * FROM songs ORDER BY id)"),
            "A - Kept.mp3 64 -, B - Grown.mp3 128 -, Sub/C - Paired.mp3 64 Sub/C - Paired.cdg, "
            "Sub/D - New.zip 64 -");
  EXPECT_EQ(errors(), std::vector<RecordedEvent>{});
}

// A CD+G file written after its song (in either letter case) pairs the song when it arrives.
TEST_F(LibraryCatchUpTest, ACdgFileArrivingAfterItsSongPairsIt) {
  LibraryChangeHandler handler(AppHandle(events_, windows_), library_, db_path());
  const auto arrive = [&](const char* name) {
    write_song_file(library_ / name);
    handler(FolderEvent{FolderEventKind::Create, {library_ / name}});
  };
  arrive("A - Upper.MP3");
  arrive("B - Lower.mp3");
  arrive("A - UPPER.CDG");
  arrive("B - Lower.cdg");
  arrive("C - Alone.cdg");
  EXPECT_EQ(added_count(events_, "A - Upper.MP3"), 2U);
  EXPECT_EQ(added_count(events_, "B - Lower.mp3"), 2U);
  EXPECT_EQ(one_text("SELECT group_concat(coalesce(cdg_path, '-'), ', ') FROM songs"),
            "A - UPPER.CDG, B - Lower.cdg");
}

// Another writer holds the catalog past the busy timeout while a song is copied in: the import
// waits and lands once the catalog is free, without a word of error.
TEST_F(LibraryCatchUpTest, AnImportThatWaitsOutTheBusyTimeoutLandsOnceTheCatalogIsFree) {
  auto writer = hold_catalog_as_a_song_arrives();
  ASSERT_TRUE(writer);
  // Held past several of the watcher's busy timeouts, so that the import's tries run out.
  std::this_thread::sleep_for(5 * kBusyTimeout);
  ASSERT_TRUE(writer->exec("COMMIT"));
  ASSERT_TRUE(wait_until([&] { return added_count(events_, "Held - Song.mp3") == 1; },
                         std::chrono::seconds(30)));
  EXPECT_EQ(song_count(), 2);
  EXPECT_EQ(errors(), std::vector<RecordedEvent>{});
}

// A watcher stopped while its import waits for the catalog stops all the same: the file is not
// imported, and nothing more is said once the stop has answered.
TEST_F(LibraryCatchUpTest, AStopEndsAnImportWaitingForTheCatalog) {
  auto writer = hold_catalog_as_a_song_arrives(catalog::ConnectionOptions{}); // waits 5 s a try
  ASSERT_TRUE(writer);
  auto stopped = std::async(
      std::launch::async, [&] { return commands::stop_library_watcher(state_->library_watcher); });
  ASSERT_EQ(stopped.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_TRUE(stopped.get());
  ASSERT_TRUE(writer->exec("COMMIT"));
  EXPECT_EQ(errors(), std::vector<RecordedEvent>{});
  EXPECT_EQ(song_count(), 1);
}

// The stop's goal, printed; the bench holds it (`corvella_host_watcher_bench stop`). A test fails
// only far above it, so that a loaded machine does not fail it, well below the busy timeout of
// 5 s that a stop once waited out.
constexpr std::chrono::milliseconds kStopGoal{250};
constexpr std::chrono::milliseconds kStopBound{2000};

// Another writer holds the catalog past the busy timeout while 50 songs arrive: the stop answers
// at once and no other call waits for it; nothing is imported or said after it has answered.
TEST_F(LibraryCatchUpTest, AStopAnswersAtOnceWhileImportsWaitForALockedCatalog) {
  auto writer = hold_catalog_as_a_song_arrives(catalog::ConnectionOptions{}); // waits 5 s a try
  ASSERT_TRUE(writer);
  for (int i = 0; i < 50; ++i) {
    write_song_file(library_ / fmt::format("Queued {} - Song.mp3", i));
  }
  CallSeen seen;
  std::size_t events_at_stop = 0;
  {
    CallLoop loop(*dispatcher_);
    seen = call_beside_searches(loop, "stop_library_watcher");
    events_at_stop = events_.events().size();
  }
  std::printf("stop answered in %lld ms, longest other call %lld ms (goal: both under %lld ms)\n",
              static_cast<long long>(seen.call.count()),
              static_cast<long long>(seen.longest_other.count()),
              static_cast<long long>(kStopGoal.count()));
  EXPECT_LT(seen.call, kStopBound);
  EXPECT_LT(seen.longest_other, kStopBound);
  ASSERT_TRUE(writer->exec("COMMIT"));
  EXPECT_EQ(song_count(), 1) << "only the song imported before the writer took the catalog";
  EXPECT_EQ(events_.events().size(), events_at_stop) << "nothing said after the stop answered";
  EXPECT_EQ(errors(), std::vector<RecordedEvent>{});
}

// A stop while the watcher catches up with a library it missed whole: the stop answers at once
// and no other call waits for it, and nothing more is imported once it has answered.
TEST_F(LibraryCatchUpTest, AStopDuringACatchUpAnswersAtOnce) {
  constexpr int kSongs = 5000;
  for (int i = 0; i < kSongs; ++i) {
    write_song_file(library_ / fmt::format("Disc {}", i % 50) /
                        fmt::format("Singer {} - Song {}.mp3", i, i),
                    1);
  }
  catalog::limit_transaction_steps(100); // the import commits in many short transactions
  const auto watcher_ended = std::make_shared<std::atomic<bool>>(false);
  ASSERT_TRUE(commands::start_library_watcher(
      ask_library(LibraryJob::FolderChange, library_), state_->library_watcher, state_->db,
      AppHandle(events_, windows_), MissedFolderWatcher::telling_when_ended(watcher_ended)));
  // Stopped while it imports: some of the songs are in, not all.
  const bool importing = wait_until([&] { return song_count() > 0; });
  CallSeen seen;
  bool ended_when_answered = false;
  {
    CallLoop loop(*dispatcher_);
    seen = call_beside_searches(loop, "stop_library_watcher");
    ended_when_answered = *watcher_ended;
  }
  const std::int64_t at_stop = song_count();
  catalog::limit_transaction_steps(0);
  std::printf("stop during a catch-up of %d songs (%lld in): answered in %lld ms, longest other "
              "call %lld ms (goal: both under %lld ms)\n",
              kSongs, static_cast<long long>(at_stop), static_cast<long long>(seen.call.count()),
              static_cast<long long>(seen.longest_other.count()),
              static_cast<long long>(kStopGoal.count()));
  ASSERT_TRUE(importing);
  EXPECT_LT(seen.call, kStopBound);
  EXPECT_LT(seen.longest_other, kStopBound);
  EXPECT_LT(at_stop, kSongs) << "stopped part way";
  // The catch-up's thread was gone by the answer, so no write of its can follow.
  EXPECT_TRUE(ended_when_answered) << "the watcher's thread outlived the stop's answer";
  EXPECT_EQ(song_count(), at_stop) << "nothing imported after the stop answered";
}

} // namespace
} // namespace corvella::host::testing
