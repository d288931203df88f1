/*
 * Tests how catalog connections are opened and checkpointed. The first test shows which tables
 * each way of opening a catalog creates. The second shows how the shared connection and a
 * watcher's kept connection follow a catalog file that is deleted and written anew. The last two
 * show what checkpoint_catalog does with the write-ahead log, including giving up quickly while
 * another writer holds the catalog. The static helpers open their own connection to a given path,
 * apart from the host's shared state.
 */
#include "corvella/host/library/catalog_connection.h"

#include "corvella/catalog/statement.h"
#include "corvella/host/library/app_settings.h"
#include "corvella/host/library/library_change_handler.h"
#include "host_fixture.h"
#include "library_test_support.h"

#include <fmt/format.h>
#include <functional>
#include <optional>

namespace corvella::host::testing {
namespace {

namespace fs = std::filesystem;

class CatalogConnectionTest : public HostFixture {
protected:
  // The names of the tables in the database at `path`, in name order, joined by ",".
  static std::string tables(const fs::path& path) {
    auto db = open_catalog_connection(path);
    // On a failed open the error text is returned in place of names, so it shows up in the failing
    // comparison.
    if (!db) {
      return db.error();
    }
    auto st = catalog::Statement::prepare(
        *db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name IN "
             "('songs', 'manufacturer_pref', 'break_tracks', 'app_settings') ORDER BY name");
    std::string names;
    // The loop stops at the end of the rows or on a step error. "?" marks a name that could not be
    // read as text.
    while (st && st->step().value_or(false)) {
      if (!names.empty()) {
        names += ',';
      }
      names += st->text_at(0).value_or("?");
    }
    return names;
  }

  // The number of songs in the database at `path`, -1 when it cannot be read.
  static std::int64_t song_count(const fs::path& path) {
    auto db = open_catalog_connection(path);
    if (!db) {
      return -1;
    }
    auto count = catalog::Statement::prepare(*db, "SELECT COUNT(*) FROM songs");
    // Gives -1 when the statement cannot be prepared or the count cannot be read, for example when
    // there is no songs table.
    return count ? catalog::query_int64(*count).value_or(-1) : -1;
  }
};

// Every way of opening a catalog sets up the songs, manufacturer preference and break-track
// tables. All of them except the change handler's connection also create app_settings.
TEST_F(CatalogConnectionTest, EveryConnectionMakesTheSchemaSettingsUsersTheirTable) {
  const fs::path library = temp_.path() / "library";
  write_song_file(library / "Abba - Waterloo.mp3");
  struct Case {
    std::string_view what;
    std::function<void(const fs::path& db_path)> open;
    std::string_view tables;
  };
  const Case cases[] = {
      {"the shared connection",
       [&](const fs::path& db_path) {
         state_->db.lock()->db_path = db_path;
         EXPECT_EQ(ok("get_song_count_cmd"), "0");
       },
       "app_settings,break_tracks,manufacturer_pref,songs"},
      {"the stored folder's reader",
       [](const fs::path& db_path) {
         // A fresh catalog has no stored library folder, but reading from it still creates the
         // schema.
         EXPECT_EQ(load_persisted_library_path(db_path), std::nullopt);
       },
       "app_settings,break_tracks,manufacturer_pref,songs"},
      {"the watcher's start",
       [&](const fs::path& db_path) {
         state_->db.lock()->db_path = db_path;
         EXPECT_EQ(ok("start_library_watcher",
                      R"({"libraryPath": )" + json_string(library.string()) + "}"),
                   "null");
         EXPECT_EQ(ok("stop_library_watcher"), "null");
       },
       "app_settings,break_tracks,manufacturer_pref,songs"},
      {"the watcher's handler",
       [&](const fs::path& db_path) {
         // One Create event for a song file produces exactly one library-file-added event.
         LibraryChangeHandler handler(AppHandle(events_, windows_), library, db_path);
         handler(FolderEvent{FolderEventKind::Create, {library / "Abba - Waterloo.mp3"}});
         EXPECT_EQ(events_named(events_, "library-file-added").size(), 1U);
       },
       "break_tracks,manufacturer_pref,songs"},
  };
  int n = 0;
  for (const Case& c : cases) {
    // Each case gets its own file, catalog-0.db and so on, so no case sees tables made by another.
    const fs::path db_path = temp_.path() / fmt::format("catalog-{}.db", n++);
    c.open(db_path);
    EXPECT_EQ(tables(db_path), c.tables) << c.what;
  }
}

// The catalog file removed while the host runs, and a scan writing a new one: the shared
// connection and the watcher's kept connection both go on with the new file, and the
// connections to the removed one, closed, leave the new file whole.
TEST_F(CatalogConnectionTest, ACatalogFileRemovedWhileTheHostRunsIsFollowedToTheNewFile) {
  const fs::path library = temp_.path() / "library";
  const fs::path other = temp_.path() / "other";
  write_song_file(library / "Abba - Waterloo.mp3");
  write_song_file(other / "Cher - Believe.mp3");
  const fs::path db_path = state_->db.lock()->db_path;
  const auto scan = [&](const fs::path& folder) {
    return ok("scan_library_cmd", R"({"libraryPath": )" + json_string(folder.string()) + "}");
  };
  const auto found = [&](std::string_view query) {
    return ok("search_songs_cmd",
              fmt::format(R"({{"query": "{}", "page": 1, "pageSize": 10}})", query))
               .find(R"("total_count":1,)") != std::string::npos;
  };
  // The watcher is held in an optional so it can be destroyed, closing its connection, before the
  // final check.
  std::optional<LibraryChangeHandler> watcher(std::in_place, AppHandle(events_, windows_), library,
                                              db_path);
  const auto watch = [&](const fs::path& file) {
    write_song_file(file);
    (*watcher)(FolderEvent{FolderEventKind::Create, {file}});
    // The newest library-file-added payload carries the catalog's song total after the add.
    return events_named(events_, "library-file-added").back().payload;
  };
  EXPECT_EQ(scan(library), R"({"songs_imported":1,"total_songs":1})");
  EXPECT_EQ(ok("get_song_count_cmd"), "1");
  EXPECT_NE(watch(library / "Blur - Song 2.mp3").find(R"("total_songs":2)"), std::string::npos);
  EXPECT_EQ(ok("get_song_count_cmd"), "2");

  // The file alone goes; its "-wal" and "-shm" stay, held open by the host's connections.
  ASSERT_TRUE(fs::remove(db_path));
  // The scan writes a new file holding only Believe, so Waterloo is no longer found.
  EXPECT_EQ(scan(other), R"({"songs_imported":1,"total_songs":1})");
  EXPECT_EQ(ok("get_song_count_cmd"), "1");
  EXPECT_TRUE(found("believe"));
  EXPECT_FALSE(found("waterloo"));
  // The watcher's connection reaches the new file too: Believe and Bohemian Rhapsody make 2 songs.
  EXPECT_NE(watch(library / "Queen - Bohemian Rhapsody.mp3").find(R"("total_songs":2)"),
            std::string::npos);
  EXPECT_EQ(ok("get_song_count_cmd"), "2");

  // Both host connections are closed first, so the fresh connection reads the new file on its own.
  watcher.reset();
  state_->db.lock()->conn.reset();
  auto db = open_catalog_connection(db_path);
  ASSERT_TRUE(db);
  auto check = catalog::Statement::prepare(*db, "PRAGMA integrity_check");
  ASSERT_TRUE(check && check->step().value_or(false));
  EXPECT_EQ(check->text_at(0), std::optional<std::string>("ok"));
  // Resetting the integrity-check statement ends its read before the count query runs.
  check->reset();
  auto count = catalog::Statement::prepare(*db, "SELECT COUNT(*) FROM songs");
  ASSERT_TRUE(count);
  EXPECT_EQ(catalog::query_int64(*count).value_or(-1), 2);
}

TEST_F(CatalogConnectionTest, ACheckpointLeavesEverySongInTheFileAlone) {
  // The shared connection is open before the scan and stays open, so that the scan's song stays
  // in the log, as in a running program.
  EXPECT_EQ(ok("get_song_count_cmd"), "0");
  const fs::path library = temp_.path() / "library";
  write_song_file(library / "Abba - Waterloo.mp3");
  EXPECT_EQ(call("scan_library_cmd", R"({"libraryPath": )" + json_string(library.string()) + "}"),
            Answer(R"({"songs_imported":1,"total_songs":1})"));
  const fs::path db_path = state_->db.lock()->db_path;
  const auto songs_in_a_copy = [&] {
    const fs::path copy = temp_.path() / "copy" / "karaoke_catalog.db";
    fs::remove_all(copy.parent_path());
    fs::create_directories(copy.parent_path());
    fs::copy_file(db_path, copy);
    return song_count(copy);
  };
  // Before the checkpoint the song is only in the -wal log, so a copy of the main file alone does
  // not count 1.
  EXPECT_NE(songs_in_a_copy(), 1);
  // After the checkpoint the copy holds the song and the log is empty. A path that does not exist
  // fails without creating a file.
  ASSERT_TRUE(checkpoint_catalog(db_path));
  EXPECT_EQ(songs_in_a_copy(), 1);
  EXPECT_EQ(fs::file_size(db_path.string() + "-wal"), 0U);
  EXPECT_FALSE(checkpoint_catalog(temp_.path() / "none.db"));
  EXPECT_FALSE(fs::exists(temp_.path() / "none.db")) << "no file is made";
}

// Quitting waits for nobody: with another writer holding the catalog, the checkpoint gives up at
// once, and what the log holds stays there.
TEST_F(CatalogConnectionTest, ACheckpointGivesUpAtOnceWhileAnotherWriterHoldsTheCatalog) {
  EXPECT_EQ(ok("get_song_count_cmd"), "0");
  const fs::path db_path = state_->db.lock()->db_path;
  auto writer = open_catalog_connection(db_path);
  // BEGIN IMMEDIATE takes the write lock and holds it until COMMIT.
  ASSERT_TRUE(writer && writer->exec("BEGIN IMMEDIATE"));
  const auto start = std::chrono::steady_clock::now();
  const auto checkpoint = checkpoint_catalog(db_path);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  EXPECT_FALSE(checkpoint);
  // The elapsed time is printed for information only; the bound below is the check.
  std::printf("checkpoint beside a writer gave up after %lld ms\n",
              static_cast<long long>(took.count()));
  EXPECT_LT(took, std::chrono::milliseconds(2000)) << "far from the busy timeout of 5 s";
  ASSERT_TRUE(writer->exec("COMMIT"));
  // Once the writer commits, the same checkpoint succeeds.
  EXPECT_TRUE(checkpoint_catalog(db_path)) << "once the writer is done";
}

} // namespace
} // namespace corvella::host::testing
