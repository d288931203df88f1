// The folder watcher when things go wrong around it: events it lost (an overflowed queue), a
// catalog held by another writer past the busy timeout, and CD+G files that arrive after their
// songs.
#include "corvella/catalog/statement.h"
#include "corvella/host/commands/library_watcher_commands.h"
#include "corvella/host/library/catalog_connection.h"
#include "corvella/host/library/library_change_handler.h"
#include "held_handler.h"
#include "host_fixture.h"
#include "library_test_support.h"

#include <fmt/format.h>
#include <future>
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
  void start_watcher() {
    ASSERT_TRUE(commands::start_library_watcher(state_->library_watcher, state_->db,
                                                AppHandle(events_, windows_), library_.string(),
                                                gate_.factory()));
  }
  // A first song imported through the watcher: its connection is open from then on.
  void settle_first_import() {
    write_song_file(library_ / "First - Song.mp3");
    ASSERT_TRUE(wait_until([&] { return added_count(events_, "First - Song.mp3") == 1; }));
  }
  // With the watcher running, another connection takes the catalog's write lock, then the song
  // "Held - Song.mp3" is written and reaches the watcher's handler; the writer, still holding the
  // lock, or nothing when a step failed.
  std::optional<catalog::Connection> hold_catalog_as_a_song_arrives() {
    start_watcher();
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
  // Held past the catalog's busy timeout of 5 s, so that the import's first try runs out.
  std::this_thread::sleep_for(std::chrono::seconds(7));
  ASSERT_TRUE(writer->exec("COMMIT"));
  ASSERT_TRUE(wait_until([&] { return added_count(events_, "Held - Song.mp3") == 1; },
                         std::chrono::seconds(30)));
  EXPECT_EQ(song_count(), 2);
  EXPECT_EQ(errors(), std::vector<RecordedEvent>{});
}

// A watcher stopped while its import waits for the catalog stops all the same, and says the
// file was not imported.
TEST_F(LibraryCatchUpTest, AStopEndsAnImportWaitingForTheCatalog) {
  auto writer = hold_catalog_as_a_song_arrives();
  ASSERT_TRUE(writer);
  auto stopped = std::async(
      std::launch::async, [&] { return commands::stop_library_watcher(state_->library_watcher); });
  ASSERT_EQ(stopped.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_TRUE(stopped.get());
  ASSERT_TRUE(writer->exec("COMMIT"));
  EXPECT_EQ(errors(), (std::vector<RecordedEvent>{
                          {"library-watcher-error",
                           R"({"error":"Database error: database is locked","path":)" +
                               json_string((library_ / "Held - Song.mp3").string()) + "}"}}));
  EXPECT_EQ(song_count(), 1);
}

} // namespace
} // namespace corvella::host::testing
