/*
 * Tests the library scan command end to end through the host fixture. Each test lays out song
 * files in temporary folders and calls "scan_library_cmd". It then checks the JSON answer, the
 * "scan-progress" events, the saved and current library folder, and the rows of the catalog's
 * songs table. The helpers open their own catalog connections, so they see only what the scan has
 * committed. ManyTransactionsTest writes 3000 songs and caps the steps per transaction, so tests
 * can kill a scanning child process or change folder while the import is still committing.
 */
#include "corvella/host/commands/library_scan.h"

#include "corvella/catalog/import.h"
#include "corvella/catalog/statement.h"
#include "corvella/host/commands/library_watcher_commands.h"
#include "corvella/host/library/app_settings.h"
#include "corvella/host/library/catalog_connection.h"
#include "corvella/host/library/song_files.h"
#include "corvella/host/platform/inotify_folder_watcher.h"
#include "host_fixture.h"
#include "library_test_support.h"

#include <csignal>
#include <fmt/format.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace corvella::host::testing {
namespace {

class LibraryScanTest : public HostFixture {
protected:
  // Created up front so that a scan of an empty library folder has a real directory to accept.
  LibraryScanTest() : library_(temp_.path() / "library") {
    std::filesystem::create_directories(library_);
  }
  // The path goes through json_string so that quotes or backslashes in it still give valid JSON
  // arguments.
  Answer scan(const std::filesystem::path& folder) {
    return call("scan_library_cmd", R"({"libraryPath": )" + json_string(folder.string()) + "}");
  }
  // Read under the db lock each time, because tests point db_path elsewhere part way through.
  std::filesystem::path db_path() { return state_->db.lock()->db_path; }
  // A "scan-progress" payload of a scan of `folder`.
  static std::string progress(const std::filesystem::path& folder, int found, int imported,
                              std::string_view phase) {
    // Doubled braces are fmt's escape for literal ones, e.g. progress(lib, 2, 0, "importing")
    // gives {"folder":"<lib>","found":2,"imported":0,"phase":"importing"}.
    return fmt::format(R"({{"folder":{},"found":{},"imported":{},"phase":"{}"}})",
                       json_string(folder.string()), found, imported, phase);
  }
  std::optional<std::filesystem::path> current_folder() {
    return state_->library_watcher.lock()->library_path;
  }
  // Every catalogued song as "id filepath [cdg_path]", in id order.
  std::vector<std::string> stored_paths() {
    auto db = open_catalog_connection(db_path());
    EXPECT_TRUE(db);
    auto rows =
        catalog::Statement::prepare(*db, "SELECT id, filepath, cdg_path FROM songs ORDER BY id");
    EXPECT_TRUE(rows);
    return catalog::collect_rows<std::string>(*rows, [](const catalog::Statement& row) {
      std::string text = std::to_string(*row.int64_at(0)) + " " + *row.text_at(1);
      // A NULL cdg_path adds nothing, so a song without a CD+G file reads like "2 Blur - Song
      // 2.zip".
      if (auto cdg = *row.optional_text_at(2)) {
        text += " " + *cdg;
      }
      return std::optional(text);
    });
  }
  // The catalog's rows; 0 while it has no table of songs yet.
  std::int64_t song_count() {
    auto db = open_catalog_connection(db_path());
    EXPECT_TRUE(db);
    auto count = catalog::Statement::prepare(*db, "SELECT COUNT(*) FROM songs");
    // A count that cannot be read gives -1, so a test comparing it with a real count fails instead
    // of passing on 0.
    return count ? catalog::query_int64(*count).value_or(-1) : 0;
  }
  // Whether every catalogued song leads to its file from the current library folder.
  void expect_every_song_resolves() {
    auto db = open_catalog_connection(db_path());
    ASSERT_TRUE(db);
    auto rows = catalog::Statement::prepare(*db, "SELECT filepath FROM songs");
    ASSERT_TRUE(rows);
    // The root is taken once; a relative filepath resolves against it and a full one stands as it
    // is.
    const auto root = current_library_root(state_->library_watcher, state_->db);
    for (const std::string& path : catalog::collect_rows<std::string>(
             *rows, [](const catalog::Statement& row) { return row.text_at(0); })) {
      EXPECT_TRUE(resolve_song_filepath(path, root)) << path;
    }
  }

  std::filesystem::path library_;
};

// A library of a few thousand songs whose imports commit a few dozen rows per transaction, so
// that an import is stopped, or meets a change of folder, after some of its transactions.
class ManyTransactionsTest : public LibraryScanTest {
protected:
  static constexpr int kSongs = 3000;

  ManyTransactionsTest() {
    // Set before the files are written and set back to 0 in the destructor, since the limit is
    // held outside the fixture and would carry into later tests.
    catalog::limit_transaction_steps(25);
    for (int i = 0; i < kSongs; ++i) {
      // i % 10 spreads the songs over ten folders, and the names stay distinct, e.g. i = 1234
      // gives "Disc 4/Singer 1234 - Song 1234.mp3", one byte long.
      write_song_file(library_ / fmt::format("Disc {}", i % 10) /
                          fmt::format("Singer {} - Song {}.mp3", i, i),
                      1);
    }
  }
  ~ManyTransactionsTest() override { catalog::limit_transaction_steps(0); }

  // The scan command, waited for however long it takes.
  Answer scan_now(const std::filesystem::path& folder) {
    // Calls the command function directly with a Scan ticket, on the caller's thread, and formats
    // its result as the JSON the dispatched answers are compared with.
    auto result =
        commands::scan_library_cmd(ask_library(LibraryJob::Scan, folder), state_->library_watcher,
                                   state_->db, AppHandle(events_, windows_));
    if (!result) {
      return std::unexpected(result.error());
    }
    return fmt::format(R"({{"songs_imported":{},"total_songs":{}}})", result->songs_imported,
                       result->total_songs);
  }

  // Songs of the library committed, and more to come.
  bool import_under_way() {
    const std::int64_t count = song_count();
    // Below kSongs / 2 = 1500 committed rows, the import has begun but is far from done, so a
    // change of folder started now meets it part way.
    return count > 0 && count < kSongs / 2;
  }
};

TEST_F(LibraryScanTest, ScanImportsEveryFileReportsProgressAndSavesTheFolder) {
  write_song_file(library_ / "SC1-01 - Abba - Waterloo.mp3");
  write_song_file(library_ / "SC1-01 - Abba - Waterloo.cdg");
  write_song_file(library_ / "Pop" / "Blur - Song 2.zip");
  write_song_file(library_ / "notes.txt");
  // The .mp3 and its .cdg make one song and the .zip another; notes.txt is no song, so 2 are found
  // and 2 imported.
  EXPECT_EQ(scan(library_), Answer(R"({"songs_imported":2,"total_songs":2})"));
  EXPECT_EQ(events_named(events_, "scan-progress"),
            (std::vector<RecordedEvent>{{"scan-progress", progress(library_, 2, 0, "importing")},
                                        {"scan-progress", progress(library_, 2, 2, "done")}}));
  EXPECT_EQ(load_persisted_library_path(db_path()), library_);
  EXPECT_EQ(current_folder(), library_);
  auto db = open_catalog_connection(db_path());
  ASSERT_TRUE(db);
  // The scan leaves the catalog in WAL journal mode, checked through a connection of its own.
  auto mode = catalog::Statement::prepare(*db, "PRAGMA journal_mode");
  ASSERT_TRUE(mode);
  const auto row = mode->step();
  ASSERT_TRUE(row && *row);
  EXPECT_EQ(mode->text_at(0), std::optional<std::string>("wal"));

  EXPECT_EQ(scan(library_), Answer(R"({"songs_imported":2,"total_songs":2})"))
      << "a second scan matches the files by path";
  // Each scan sends two progress events, "importing" then "done", so two scans make four.
  EXPECT_EQ(events_named(events_, "scan-progress").size(), 4U);
}

TEST_F(LibraryScanTest, AnEmptyFolderImportsNothingAndStillBecomesTheFolder) {
  EXPECT_EQ(scan(library_), Answer(R"({"songs_imported":0,"total_songs":0})"));
  EXPECT_EQ(events_named(events_, "scan-progress"),
            (std::vector<RecordedEvent>{{"scan-progress", progress(library_, 0, 0, "importing")},
                                        {"scan-progress", progress(library_, 0, 0, "done")}}));
  EXPECT_EQ(current_folder(), library_);
}

TEST_F(LibraryScanTest, APathThatIsNoFolderIsRefusedAndChangesNothing) {
  const std::filesystem::path before = temp_.path() / "before";
  set_library_folder(before);
  // An existing file, not a folder, is refused with the same message as a path that does not
  // exist.
  const std::filesystem::path file = make_file("library/song.mp3");
  for (const std::filesystem::path& path : {file, temp_.path() / "missing"}) {
    EXPECT_EQ(scan(path), std::unexpected("Library path is not a directory: " + path.string()));
  }
  EXPECT_EQ(current_folder(), before);
  EXPECT_TRUE(events_.events().empty());
}

TEST_F(LibraryScanTest, AFailedScanKeepsTheCurrentFolderAndTheSetting) {
  const std::filesystem::path before = temp_.path() / "before";
  set_library_folder(before);
  // A directory cannot be opened as a database, so the scan fails before it sends any event or
  // changes the folder.
  state_->db.lock()->db_path = temp_.path(); // a folder: cannot be opened
  EXPECT_EQ(scan(library_), std::unexpected(std::string("DB error: unable to open database file")));
  EXPECT_EQ(current_folder(), before);
  EXPECT_TRUE(events_.events().empty());
}

TEST_F(LibraryScanTest, AFailedImportKeepsTheCurrentFolderAndTheSetting) {
  const std::filesystem::path before = temp_.path() / "before";
  std::filesystem::create_directories(before);
  // The first scan creates the songs table, which the trigger below needs.
  ASSERT_TRUE(scan(before));
  {
    auto db = open_catalog_connection(db_path());
    ASSERT_TRUE(db);
    // The trigger aborts every insert, so the import fails after it has sent "importing".
    ASSERT_TRUE(db->exec("CREATE TRIGGER refuse BEFORE INSERT ON songs "
                         "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
  }
  write_song_file(library_ / "Abba - Waterloo.mp3");
  EXPECT_EQ(scan(library_), std::unexpected(std::string("Import error: Database error: refused")));
  EXPECT_EQ(events_named(events_, "scan-progress").back(),
            (RecordedEvent{"scan-progress", progress(library_, 1, 0, "importing")}))
      << "no done event";
  EXPECT_EQ(current_folder(), before) << "relative song paths still resolve against it";
  EXPECT_EQ(load_persisted_library_path(db_path()), before);
}

TEST_F(LibraryScanTest, AnotherFolderRewritesTheStoredPathsOfTheSongsThere) {
  const std::filesystem::path lib1 = temp_.path() / "lib1";
  const std::filesystem::path lib2 = temp_.path() / "lib2";
  write_song_file(lib1 / "Pop" / "Abba - Waterloo.mp3");
  write_song_file(lib1 / "Pop" / "Abba - Waterloo.cdg");
  write_song_file(lib2 / "Blur - Song 2.zip");
  ASSERT_EQ(scan(lib1), Answer(R"({"songs_imported":1,"total_songs":1})"));
  ASSERT_EQ(scan(lib2), Answer(R"({"songs_imported":1,"total_songs":2})"));
  // After lib2 is scanned, lib1's song is stored in full and lib2's relative to lib2.
  EXPECT_EQ(stored_paths(),
            (std::vector<std::string>{"1 " + (lib1 / "Pop/Abba - Waterloo.mp3").string() + " " +
                                          (lib1 / "Pop/Abba - Waterloo.cdg").string(),
                                      "2 Blur - Song 2.zip"}));
  expect_every_song_resolves();
  // Back to the first folder: its song is relative again, the other one full.
  ASSERT_EQ(scan(lib1), Answer(R"({"songs_imported":1,"total_songs":2})"));
  EXPECT_EQ(stored_paths(),
            (std::vector<std::string>{"1 Pop/Abba - Waterloo.mp3 Pop/Abba - Waterloo.cdg",
                                      "2 " + (lib2 / "Blur - Song 2.zip").string()}));
  expect_every_song_resolves();
}

TEST_F(LibraryScanTest, ARescanOfTheParentFolderFindsTheRowsOfItsSubfolder) {
  write_song_file(library_ / "Disc 1" / "Abba - Waterloo.mp3");
  write_song_file(library_ / "Blur - Song 2.mp4");
  // The row now holds "Abba - Waterloo.mp3" relative to Disc 1; the parent scan must match it to
  // the same file instead of adding a row.
  ASSERT_EQ(scan(library_ / "Disc 1"), Answer(R"({"songs_imported":1,"total_songs":1})"));
  EXPECT_EQ(scan(library_), Answer(R"({"songs_imported":2,"total_songs":2})"));
  // The subfolder's song keeps its row (id 1); the other is new (its id past a refused insert).
  EXPECT_EQ(stored_paths(),
            (std::vector<std::string>{"1 Disc 1/Abba - Waterloo.mp3", "3 Blur - Song 2.mp4"}));
  expect_every_song_resolves();
  // And the subfolder again: the parent's other song keeps its full path.
  EXPECT_EQ(scan(library_ / "Disc 1"), Answer(R"({"songs_imported":1,"total_songs":2})"));
  EXPECT_EQ(stored_paths(),
            (std::vector<std::string>{"1 Abba - Waterloo.mp3",
                                      "3 " + (library_ / "Blur - Song 2.mp4").string()}));
  expect_every_song_resolves();
}

// One file reached through a link to a folder and through the folder itself is one song, in
// whichever order the two are scanned.
TEST_F(LibraryScanTest, AFileReachedThroughALinkIsOneSong) {
  const std::filesystem::path real = temp_.path() / "real";
  write_song_file(real / "Abba - Waterloo.mp3");
  write_song_file(real / "Blur - Song 2.mp4");
  write_song_file(real / "sub" / "Cher - Believe.mp3");
  std::filesystem::create_directory_symlink(real, temp_.path() / "link");
  std::filesystem::create_directory_symlink(real / "sub", temp_.path() / "sublink");
  struct Case {
    const char* first;
    const char* second;
  };
  const Case cases[] = {
      {"real", "link"}, {"link", "real"}, {"sublink", "real"}, {"real/sub", "link"}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.first) + " then " + c.second);
    // A fresh catalog file per case, catalog-0.db, catalog-1.db and so on, so that no case sees
    // another's rows.
    state_->db.lock()->db_path = temp_.path() / fmt::format("catalog-{}.db", n++);
    set_library_folder(std::nullopt);
    ASSERT_TRUE(scan(temp_.path() / c.first));
    // Three imported out of three in all: every file met again through the other path matched its
    // row instead of adding one.
    EXPECT_EQ(scan(temp_.path() / c.second), Answer(R"({"songs_imported":3,"total_songs":3})"));
    expect_every_song_resolves();
    // Scanning the first path again must still leave three rows.
    EXPECT_TRUE(scan(temp_.path() / c.first));
    EXPECT_EQ(song_count(), 3);
    expect_every_song_resolves();
  }
}

// A first import killed part way, then a scan of another folder: the killed import's songs still
// lead to their files, and a rescan finds them.
TEST_F(ManyTransactionsTest, AKilledImportLeavesEverySongLeadingToItsFile) {
  const std::filesystem::path other = temp_.path() / "other";
  write_song_file(other / "Blur - Song 2.zip");
  // The child runs the scan job with its own connection to the catalog file, so the parent can
  // read committed rows and kill it part way.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    (void)run_scan_job(ask_library(LibraryJob::Scan, library_), db_path(),
                       AppHandle(events_, windows_));
    // _exit skips atexit handlers and static destructors, so the child leaves without running the
    // test framework's shutdown.
    _exit(0);
  }
  const bool part_way = wait_until([&] { return song_count() > 0; }, std::chrono::seconds(60));
  // Killed before part_way is asserted, so the child never outlives a failed wait.
  ASSERT_EQ(::kill(child, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(part_way);
  // WIFSIGNALED is false when the child reached _exit(0), i.e. the import finished before the
  // kill.
  ASSERT_TRUE(WIFSIGNALED(status)) << "the import ended by itself";
  const std::int64_t killed = song_count();
  ASSERT_LT(killed, kSongs);
  expect_every_song_resolves();

  // The killed import's committed rows stay, and the other folder's song adds one.
  EXPECT_EQ(scan(other),
            Answer(fmt::format(R"({{"songs_imported":1,"total_songs":{}}})", killed + 1)));
  expect_every_song_resolves();
  // The rescan counts all 3000 files as imported, matching the rows already committed, and the
  // total gains only the new ones.
  EXPECT_EQ(scan_now(library_),
            Answer(fmt::format(R"({{"songs_imported":{},"total_songs":{}}})", kSongs, kSongs + 1)));
  expect_every_song_resolves();
}

// A watcher started on another folder while a scan imports: every song leads to its file once
// both are done, and a rescan adds no rows.
TEST_F(ManyTransactionsTest, AChangeOfFolderDuringAnImportLeavesEverySongLeadingToItsFile) {
  const std::filesystem::path other = temp_.path() / "other";
  write_song_file(other / "Blur - Song 2.zip");
  Answer scanned;
  std::thread scanning([&] { scanned = scan_now(library_); });
  const bool part_way = wait_until([&] { return import_under_way(); }, std::chrono::seconds(60));
  const auto started = commands::start_library_watcher(
      ask_library(LibraryJob::FolderChange, other), state_->library_watcher, state_->db,
      AppHandle(events_, windows_), make_inotify_folder_watcher);
  // Joined before any assertion, since an ASSERT returns early and a joinable std::thread
  // destroyed on the way out calls std::terminate.
  scanning.join();
  ASSERT_TRUE(part_way);
  ASSERT_TRUE(started) << started.error();
  // The change of folder did not break the import: every file was imported, and no duplicate rows
  // were added.
  ASSERT_EQ(scanned,
            Answer(fmt::format(R"({{"songs_imported":{},"total_songs":{}}})", kSongs, kSongs)));
  expect_every_song_resolves();
  EXPECT_EQ(scan_now(other),
            Answer(fmt::format(R"({{"songs_imported":1,"total_songs":{}}})", kSongs + 1)));
  EXPECT_EQ(scan_now(library_),
            Answer(fmt::format(R"({{"songs_imported":{},"total_songs":{}}})", kSongs, kSongs + 1)));
  expect_every_song_resolves();
  // Stops the real inotify watcher so that it does not outlast the test; the result is ignored.
  static_cast<void>(commands::stop_library_watcher(state_->library_watcher));
}

} // namespace
} // namespace corvella::host::testing
