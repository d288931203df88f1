#include "corvella/catalog/statement.h"
#include "corvella/host/commands/library_watcher_commands.h"
#include "corvella/host/library/app_settings.h"
#include "corvella/host/library/catalog_connection.h"
#include "corvella/host/library/library_change_handler.h"
#include "corvella/host/library/library_turn.h"
#include "corvella/host/library/song_files.h"
#include "host_fixture.h"
#include "library_test_support.h"

#include <algorithm>
#include <future>
#include <mutex>
#include <thread>

namespace corvella::host::testing {
namespace {

namespace fs = std::filesystem;

// A watcher that never reports; its start can be made to fail.
class FakeWatcher final : public FolderWatcher {
public:
  explicit FakeWatcher(std::optional<std::string> failure) : failure_(std::move(failure)) {}
  std::expected<void, std::string> watch(const fs::path&) override {
    if (failure_) {
      return std::unexpected(*failure_);
    }
    return {};
  }

private:
  std::optional<std::string> failure_;
};

// A watcher that reports `text` as an error as soon as it watches, and nothing more.
class ReportingWatcher final : public FolderWatcher {
public:
  ReportingWatcher(FolderChangeHandler handler, std::string text)
      : handler_(std::move(handler)), text_(std::move(text)) {}
  std::expected<void, std::string> watch(const fs::path&) override {
    handler_(std::unexpected(text_));
    return {};
  }

private:
  FolderChangeHandler handler_;
  std::string text_;
};

FolderWatcherFactory reporting_factory(std::string text) {
  return [text](FolderChangeHandler handler)
             -> std::expected<std::unique_ptr<FolderWatcher>, std::string> {
    return std::make_unique<ReportingWatcher>(std::move(handler), text);
  };
}

FolderWatcherFactory fake_factory(std::optional<std::string> failure) {
  return
      [failure](FolderChangeHandler) -> std::expected<std::unique_ptr<FolderWatcher>, std::string> {
        return std::make_unique<FakeWatcher>(failure);
      };
}

class LibraryWatcherTest : public HostFixture {
protected:
  LibraryWatcherTest() : library_(temp_.path() / "library") { fs::create_directories(library_); }

  std::string start_args(const fs::path& folder) {
    return R"({"libraryPath": )" + json_string(folder.string()) + "}";
  }
  std::string status() { return ok("get_library_watcher_status"); }
  std::filesystem::path db_path() { return state_->db.lock()->db_path; }

  // Writes a song file at the root and waits for its announcement: every notification queued
  // before it has then been handled.
  void settle(std::string_view name) {
    write_song_file(library_ / name);
    ASSERT_TRUE(wait_until([&] { return added_count(events_, name) > 0; })) << name;
  }

  // Dispatches "start_library_watcher" on `folder`; the answer comes through `answer`, with
  // the thread it came on.
  void dispatch_start(const fs::path& folder, std::promise<Answer>& answer,
                      std::thread::id& answered_on) {
    ASSERT_EQ(dispatcher_->dispatch("start_library_watcher", CallArgs::json(start_args(folder)),
                                    [&](Answer a) {
                                      answered_on = std::this_thread::get_id();
                                      answer.set_value(std::move(a));
                                    }),
              Dispatch::Handled);
  }

  // Dispatches `command` ("start_library_watcher" or "scan_library_cmd") on `folder` through
  // `dispatcher`; its answer comes through the future, which may be dropped before it comes.
  std::future<Answer> dispatch_on(const Dispatcher& dispatcher, std::string_view command,
                                  const fs::path& folder) {
    auto answer = std::make_shared<std::promise<Answer>>();
    auto answered = answer->get_future();
    EXPECT_EQ(dispatcher.dispatch(command, CallArgs::json(start_args(folder)),
                                  [answer](Answer a) { answer->set_value(std::move(a)); }),
              Dispatch::Handled);
    return answered;
  }
  std::future<Answer> dispatch_start(const fs::path& folder) {
    return dispatch_on(*dispatcher_, "start_library_watcher", folder);
  }

  // Holds the library's turn, as a scan's import would, until the turn is dropped.
  LibraryTurn hold_library_turn() {
    auto turn = wait_for_library_turn(
        AppHandle(events_, windows_),
        take_library_ticket(state_->library_line, LibraryJob::Scan, temp_.path()));
    EXPECT_TRUE(turn.has_value());
    return std::move(*turn);
  }
  // The answer of `command` on `folder` when the folder is removed while the job waits for the
  // library's turn, which is held until then.
  Answer answer_with_folder_removed_while_waiting(std::string_view command,
                                                  const fs::path& folder) {
    std::optional<LibraryTurn> job = hold_library_turn();
    auto answered = dispatch_on(*dispatcher_, command, folder);
    EXPECT_TRUE(wait_until([&] { return waiting_for(folder); }));
    fs::remove_all(folder);
    job.reset();
    if (answered.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      ADD_FAILURE() << command << " did not answer";
      return std::unexpected("no answer");
    }
    return answered.get();
  }
  // Whether a change of folder to `folder` said it waits for the library's turn.
  bool waiting_for(const fs::path& folder) {
    const RecordedEvent waiting{"library-waiting",
                                R"({"folder":)" + json_string(folder.string()) + "}"};
    const auto events = events_named(events_, "library-waiting");
    return std::find(events.begin(), events.end(), waiting) != events.end();
  }
  // The stored CD+G path of the song at `filepath`; "" when none.
  std::string get_cdg_path(const std::string& filepath) {
    auto db = open_catalog_connection(db_path());
    EXPECT_TRUE(db);
    auto rows = catalog::Statement::prepare(*db, "SELECT cdg_path FROM songs WHERE filepath = ?");
    EXPECT_TRUE(rows && rows->bind(1, filepath));
    const auto paths = catalog::collect_rows<std::string>(
        *rows, [](const catalog::Statement& row) { return row.text_at(0); });
    return paths.empty() ? "" : paths.front();
  }
  // The stored path of every song, in id order.
  std::vector<std::string> stored_paths() {
    auto db = open_catalog_connection(db_path());
    EXPECT_TRUE(db);
    auto rows = catalog::Statement::prepare(*db, "SELECT filepath FROM songs ORDER BY id");
    EXPECT_TRUE(rows);
    return catalog::collect_rows<std::string>(
        *rows, [](const catalog::Statement& row) { return row.text_at(0); });
  }

  fs::path library_;
};

TEST_F(LibraryWatcherTest, HandlerImportsSongFilesAndReportsErrors) {
  LibraryChangeHandler handler(AppHandle(events_, windows_), library_, db_path());
  write_song_file(library_ / "Abba - Waterloo.mp3");
  write_song_file(library_ / "readme.txt");
  handler(std::unexpected(std::string("queue overflowed")));
  handler(FolderEvent{FolderEventKind::Remove, {library_ / "Abba - Waterloo.mp3"}});
  handler(FolderEvent{FolderEventKind::Create,
                      {library_ / "readme.txt", library_, library_ / "Abba - Waterloo.mp3"}});
  LibraryChangeHandler broken(AppHandle(events_, windows_), library_, temp_.path());
  broken(FolderEvent{FolderEventKind::Modify, {library_ / "Abba - Waterloo.mp3"}});
  const std::string path = json_string((library_ / "Abba - Waterloo.mp3").string());
  EXPECT_EQ(events_.events(),
            (std::vector<RecordedEvent>{
                {"library-watcher-error", R"({"error":"queue overflowed"})"},
                {"library-file-added", R"({"artist":"Abba","filepath":"Abba - Waterloo.mp3",)"
                                       R"("format":"mp3g","title":"Waterloo","total_songs":1})"},
                {"library-watcher-error",
                 R"({"error":"unable to open database file","path":)" + path + "}"}}));
}

TEST_F(LibraryWatcherTest, HandlerGoesOnImportingAfterAFailedImport) {
  LibraryChangeHandler handler(AppHandle(events_, windows_), library_, db_path());
  const auto import = [&](std::string_view name) {
    write_song_file(library_ / name);
    handler(FolderEvent{FolderEventKind::Create, {library_ / name}});
  };
  const auto other_connection = [&](const std::string& sql) {
    auto db = open_catalog_connection(db_path());
    ASSERT_TRUE(db && db->exec(sql));
  };
  import("A - One.mp3");
  other_connection("CREATE TRIGGER refuse BEFORE INSERT ON songs "
                   "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  import("B - Two.mp3");
  other_connection("DROP TRIGGER refuse");
  import("C - Three.mp3");
  const std::string refused_path = json_string((library_ / "B - Two.mp3").string());
  EXPECT_EQ(events_.events(),
            (std::vector<RecordedEvent>{
                {"library-file-added", R"({"artist":"A","filepath":"A - One.mp3",)"
                                       R"("format":"mp3g","title":"One","total_songs":1})"},
                {"library-watcher-error",
                 R"({"error":"Database error: refused","path":)" + refused_path + "}"},
                {"library-file-added", R"({"artist":"C","filepath":"C - Three.mp3",)"
                                       R"("format":"mp3g","title":"Three","total_songs":2})"}}));
}

TEST_F(LibraryWatcherTest, AFailedStartLeavesSettingFolderAndWatcherAsTheyWere) {
  const fs::path before = temp_.path() / "before";
  set_library_folder(before);
  AppHandle app(events_, windows_);
  EXPECT_EQ(commands::start_library_watcher(ask_library(LibraryJob::FolderChange, library_),
                                            state_->library_watcher, state_->db, app,
                                            fake_factory("no watches left")),
            std::unexpected(std::string("no watches left")));
  EXPECT_EQ(load_persisted_library_path(db_path()), std::nullopt);
  EXPECT_EQ(status(), R"({"running":false,"library_path":)" + json_string(before.string()) + "}");

  ASSERT_TRUE(commands::start_library_watcher(ask_library(LibraryJob::FolderChange, library_),
                                              state_->library_watcher, state_->db, app,
                                              fake_factory(std::nullopt)));
  EXPECT_EQ(load_persisted_library_path(db_path()), library_);
  const std::string file = make_file("song.mp3").string();
  EXPECT_EQ(refused("start_library_watcher", start_args(file)),
            "Library path is not a directory: " + file);
  EXPECT_EQ(status(), R"({"running":true,"library_path":)" + json_string(library_.string()) + "}");
  EXPECT_EQ(load_persisted_library_path(db_path()), library_);
}

// The watch is set up before the stored paths move: when it fails, the folder is not saved, every
// song still leads to its file, and the next start makes the move.
TEST_F(LibraryWatcherTest, AWatchThatFailsDuringAMoveSavesNothing) {
  const fs::path other = temp_.path() / "other";
  write_song_file(other / "Abba - Waterloo.mp3");
  ASSERT_EQ(ok("scan_library_cmd", start_args(other)), R"({"songs_imported":1,"total_songs":1})");
  AppHandle app(events_, windows_);
  EXPECT_EQ(commands::start_library_watcher(ask_library(LibraryJob::FolderChange, library_),
                                            state_->library_watcher, state_->db, app,
                                            fake_factory("no watches left")),
            std::unexpected(std::string("no watches left")));
  EXPECT_EQ(load_persisted_library_path(db_path()), other);
  EXPECT_EQ(status(), R"({"running":false,"library_path":)" + json_string(other.string()) + "}");
  const std::string song = (other / "Abba - Waterloo.mp3").string();
  const auto resolves = [&] {
    for (const std::string& path : stored_paths()) {
      EXPECT_EQ(
          resolve_song_filepath(path, current_library_root(state_->library_watcher, state_->db)),
          song);
    }
  };
  resolves();
  ASSERT_TRUE(commands::start_library_watcher(ask_library(LibraryJob::FolderChange, library_),
                                              state_->library_watcher, state_->db, app,
                                              fake_factory(std::nullopt)));
  EXPECT_EQ(stored_paths(), std::vector<std::string>{song});
  resolves();
}

TEST_F(LibraryWatcherTest, StopClearsTheFolderButKeepsTheSetting) {
  EXPECT_EQ(status(), R"({"running":false,"library_path":null})");
  EXPECT_EQ(ok("stop_library_watcher"), "null") << "nothing running";
  EXPECT_EQ(ok("start_library_watcher", start_args(library_)), "null");
  EXPECT_EQ(ok("stop_library_watcher"), "null");
  EXPECT_EQ(status(), R"({"running":false,"library_path":null})");
  EXPECT_EQ(load_persisted_library_path(db_path()), library_);
}

TEST_F(LibraryWatcherTest, RealWatcherImportsFilesWrittenUnderTheFolder) {
  EXPECT_EQ(ok("start_library_watcher", start_args(library_)), "null");
  EXPECT_EQ(ok("start_library_watcher", start_args(library_)), "null") << "replaces the first";
  settle("A - First.mp3");
  EXPECT_EQ(added_count(events_, "A - First.mp3"), 1U) << "one watcher handles each notification";

  const fs::path sub = library_ / "New";
  fs::create_directories(sub);
  ASSERT_TRUE(wait_until([&] { return has_inotify_watch_on(sub); }));
  write_song_file(sub / "SC1-01 - Abba - Waterloo.mp3", 256 * 1024, 8);
  ASSERT_TRUE(
      wait_until([&] { return added_count(events_, "New/SC1-01 - Abba - Waterloo.mp3") > 0; }));
  write_song_file(sub / "SC1-01 - Abba - Waterloo.cdg");
  write_song_file(sub / "cover.jpg");
  settle("B - Second.mp3");
  const auto added = events_named(events_, "library-file-added");
  ASSERT_EQ(added.size(), 4U);
  EXPECT_EQ(added[1].payload, R"({"artist":"Abba","filepath":"New/SC1-01 - Abba - Waterloo.mp3",)"
                              R"("format":"mp3g","title":"Waterloo","total_songs":2})");
  EXPECT_EQ(added[2], added[1]) << "its CD+G file, written after it, pairs it";
  EXPECT_EQ(get_cdg_path("New/SC1-01 - Abba - Waterloo.mp3"), "New/SC1-01 - Abba - Waterloo.cdg");
  EXPECT_TRUE(events_named(events_, "library-watcher-error").empty());

  fs::rename(library_ / "A - First.mp3", sub / "A - Renamed.mp3");
  ASSERT_TRUE(wait_until([&] { return added_count(events_, "New/A - Renamed.mp3") == 1; }));
  EXPECT_EQ(ok("get_song_count_cmd"), "4") << "the old name's row stays";

  write_song_file(sub / "A - Renamed.mp3", 128);
  ASSERT_TRUE(wait_until([&] { return added_count(events_, "New/A - Renamed.mp3") == 2; }))
      << "a rewrite imports the file again";
  fs::remove(library_ / "B - Second.mp3");
  settle("C - Third.mp3");
  EXPECT_EQ(added_count(events_, "B - Second.mp3"), 1U) << "a removal says nothing";
  EXPECT_EQ(ok("get_song_count_cmd"), "5") << "one row per path, the removed one's stays";
  EXPECT_EQ(ok("stop_library_watcher"), "null");
}

TEST_F(LibraryWatcherTest, AFolderMovedInIsWalkedForItsFilesAndWatched) {
  const fs::path incoming = temp_.path() / "incoming";
  write_song_file(incoming / "A - One.mp3");
  write_song_file(incoming / "Deep" / "B - Two.zip");
  write_song_file(incoming / "Deep" / "notes.txt");
  EXPECT_EQ(ok("start_library_watcher", start_args(library_)), "null");
  fs::rename(incoming, library_ / "Incoming");
  ASSERT_TRUE(wait_until([&] {
    return added_count(events_, "Incoming/A - One.mp3") == 1 &&
           added_count(events_, "Incoming/Deep/B - Two.zip") == 1;
  }));
  ASSERT_TRUE(wait_until([&] { return has_inotify_watch_on(library_ / "Incoming" / "Deep"); }));
  write_song_file(library_ / "Incoming" / "Deep" / "C - Three.mp4");
  ASSERT_TRUE(wait_until([&] { return added_count(events_, "Incoming/Deep/C - Three.mp4") == 1; }));
  settle("D - Last.mp3");
  EXPECT_EQ(events_named(events_, "library-file-added").size(), 4U) << "nothing twice";
  EXPECT_EQ(ok("get_song_count_cmd"), "4");
}

// A link to the folder is watched as the folder, which becomes the library folder as the file
// system resolves it.
TEST_F(LibraryWatcherTest, ALinkToTheFolderIsWatchedAsTheFolder) {
  const fs::path link = temp_.path() / "link";
  fs::create_directory_symlink(library_, link);
  EXPECT_EQ(ok("start_library_watcher", start_args(link)), "null");
  write_song_file(link / "A - One.mp3");
  ASSERT_TRUE(wait_until([&] { return added_count(events_, "A - One.mp3") == 1; }));
  EXPECT_EQ(status(), R"({"running":true,"library_path":)" + json_string(library_.string()) + "}");
  EXPECT_EQ(load_persisted_library_path(db_path()), library_);
}

// "T/link/.." names the folder that holds the link's target, as the file system finds it: the
// folder scanned through it is that folder, and a change to T moves its songs' paths there.
TEST_F(LibraryWatcherTest, AFolderWrittenWithDotDotAfterALinkIsTheFolderItNames) {
  const fs::path elsewhere = temp_.path() / "elsewhere";
  write_song_file(elsewhere / "Abba - Waterloo.mp3");
  fs::create_directories(elsewhere / "inner");
  fs::create_directory_symlink(elsewhere / "inner", library_ / "link");
  const fs::path through_link = library_ / "link" / "..";
  ASSERT_EQ(ok("scan_library_cmd", start_args(through_link)),
            R"({"songs_imported":1,"total_songs":1})");
  EXPECT_EQ(status(),
            R"({"running":false,"library_path":)" + json_string(elsewhere.string()) + "}");
  EXPECT_EQ(load_persisted_library_path(db_path()), elsewhere);

  ASSERT_EQ(ok("start_library_watcher", start_args(library_)), "null");
  const std::string song = (elsewhere / "Abba - Waterloo.mp3").string();
  EXPECT_EQ(stored_paths(), std::vector<std::string>{song});
  EXPECT_EQ(resolve_song_filepath(song, current_library_root(state_->library_watcher, state_->db)),
            song);
}

TEST_F(LibraryWatcherTest, AScanOfAnotherFolderMovesTheCurrentFolderButNotTheWatcher) {
  const fs::path other = temp_.path() / "other";
  fs::create_directories(other);
  EXPECT_EQ(ok("start_library_watcher", start_args(library_)), "null");
  EXPECT_EQ(ok("scan_library_cmd", start_args(other)), R"({"songs_imported":0,"total_songs":0})");
  EXPECT_EQ(status(), R"({"running":true,"library_path":)" + json_string(other.string()) + "}");
  // Still watched, and written for the library folder now in force: in full, as it lies
  // outside it, so that the song leads to its file.
  const fs::path song = library_ / "A - Still Watched.mp3";
  write_song_file(song);
  ASSERT_TRUE(wait_until([&] { return added_count(events_, song.string()) == 1; }));
  EXPECT_EQ(resolve_song_filepath(song.string(),
                                  current_library_root(state_->library_watcher, state_->db)),
            song.string());
}

TEST_F(LibraryWatcherTest, AWatcherOnASubfolderWritesPathsForTheLibraryFolder) {
  const fs::path sub = library_ / "Disc 1";
  fs::create_directories(sub);
  EXPECT_EQ(ok("scan_library_cmd", start_args(library_)),
            R"({"songs_imported":0,"total_songs":0})");
  LibraryChangeHandler handler(AppHandle(events_, windows_), sub, db_path());
  write_song_file(sub / "Abba - Waterloo.mp3");
  handler(FolderEvent{FolderEventKind::Create, {sub / "Abba - Waterloo.mp3"}});
  EXPECT_EQ(added_count(events_, "Disc 1/Abba - Waterloo.mp3"), 1U);
  // A scan of the folder finds that row.
  EXPECT_EQ(ok("scan_library_cmd", start_args(library_)),
            R"({"songs_imported":1,"total_songs":1})");
}

// Moving the stored paths to the new folder takes a while in a large catalog: the start makes
// it on the runtime, not on the thread that dispatches the page's calls.
TEST_F(LibraryWatcherTest, TheStartMovesTheStoredPathsOffTheDispatchingThread) {
  const fs::path other = temp_.path() / "other";
  write_song_file(other / "Abba - Waterloo.mp3");
  ASSERT_EQ(ok("scan_library_cmd", start_args(other)), R"({"songs_imported":1,"total_songs":1})");
  std::promise<Answer> answer;
  std::thread::id answered_on;
  dispatch_start(library_, answer, answered_on);
  auto answered = answer.get_future();
  ASSERT_EQ(answered.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(answered.get(), Answer("null"));
  EXPECT_NE(answered_on, std::this_thread::get_id());
  EXPECT_EQ(resolve_song_filepath((other / "Abba - Waterloo.mp3").string(),
                                  current_library_root(state_->library_watcher, state_->db)),
            (other / "Abba - Waterloo.mp3").string());
}

// A start while another library job runs (a scan's import, say) waits for it and says so, and
// the other commands answer meanwhile.
TEST_F(LibraryWatcherTest, AStartWaitsForAnotherLibraryJobAndSaysSo) {
  std::optional<LibraryTurn> job = hold_library_turn();
  std::promise<Answer> answer;
  std::thread::id answered_on;
  dispatch_start(library_, answer, answered_on);
  auto answered = answer.get_future();
  ASSERT_TRUE(wait_until([&] { return !events_named(events_, "library-waiting").empty(); }));
  EXPECT_EQ(events_named(events_, "library-waiting"),
            (std::vector<RecordedEvent>{
                {"library-waiting", R"({"folder":)" + json_string(library_.string()) + "}"}}));
  EXPECT_EQ(status(), R"({"running":false,"library_path":null})") << "answered meanwhile";
  EXPECT_EQ(answered.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  job.reset();
  ASSERT_EQ(answered.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(answered.get(), Answer("null"));
  EXPECT_EQ(status(), R"({"running":true,"library_path":)" + json_string(library_.string()) + "}");
}

// Jobs take their turns in the order they were asked for; a change of folder that has not begun
// its turn gives way to a later change, a scan to nothing; a ticket dropped unused lets the next
// job through.
TEST_F(LibraryWatcherTest, LibraryJobsTakeTurnsInTheOrderTheyWereAskedFor) {
  const AppHandle app(events_, windows_);
  std::optional<LibraryTurn> running = hold_library_turn();
  LibraryTicket change =
      take_library_ticket(state_->library_line, LibraryJob::FolderChange, temp_.path() / "a");
  LibraryTicket scan =
      take_library_ticket(state_->library_line, LibraryJob::Scan, temp_.path() / "b");
  std::optional<LibraryTicket> dropped =
      take_library_ticket(state_->library_line, LibraryJob::Scan, temp_.path() / "c");
  LibraryTicket later =
      take_library_ticket(state_->library_line, LibraryJob::FolderChange, temp_.path() / "d");
  EXPECT_EQ(wait_for_library_turn(app, std::move(change)).error(),
            superseded_error(temp_.path() / "d"));
  std::mutex order_mutex;
  std::vector<std::string> order;
  const auto job = [&](LibraryTicket ticket, std::string name) {
    return std::async(std::launch::async, [&, ticket = std::move(ticket), name]() mutable {
      auto turn = wait_for_library_turn(app, std::move(ticket));
      const std::lock_guard lock(order_mutex);
      order.push_back(turn ? name : turn.error());
    });
  };
  auto last = job(std::move(later), "later change");
  auto first = job(std::move(scan), "scan");
  ASSERT_TRUE(wait_until([&] { return events_named(events_, "library-waiting").size() == 2; }));
  running.reset();
  dropped.reset();
  ASSERT_EQ(first.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  ASSERT_EQ(last.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(order, (std::vector<std::string>{"scan", "later change"}));
}

// Two changes of folder asked for one after the other while another library job runs: the one
// asked for last is the library folder at the end, and the earlier one, still waiting, gives way
// to it with its answer, having changed nothing.
TEST_F(LibraryWatcherTest, AChangeOfFolderStillWaitingGivesWayToALaterOne) {
  const fs::path first = temp_.path() / "first";
  const fs::path last = temp_.path() / "last";
  fs::create_directories(first);
  fs::create_directories(last);
  std::optional<LibraryTurn> job = hold_library_turn();
  auto first_answered = dispatch_start(first);
  ASSERT_TRUE(wait_until([&] { return waiting_for(first); }));
  auto last_answered = dispatch_start(last);
  ASSERT_EQ(first_answered.wait_for(std::chrono::seconds(10)), std::future_status::ready)
      << "the earlier change still waits";
  EXPECT_EQ(first_answered.get(),
            Answer(std::unexpected("Superseded by a later change of the library folder to " +
                                   last.string())));
  EXPECT_EQ(status(), R"({"running":false,"library_path":null})");
  job.reset();
  ASSERT_EQ(last_answered.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(last_answered.get(), Answer("null"));
  EXPECT_EQ(status(), R"({"running":true,"library_path":)" + json_string(last.string()) + "}");
  EXPECT_EQ(load_persisted_library_path(db_path()), last);
}

// A folder removed while its change waits for its turn is refused when the change runs; the
// library folder, its setting and its watcher stay as they were.
TEST_F(LibraryWatcherTest, AFolderRemovedWhileItsChangeWaitsIsRefused) {
  const fs::path gone = temp_.path() / "gone";
  fs::create_directories(gone);
  ASSERT_EQ(ok("start_library_watcher", start_args(library_)), "null");
  EXPECT_EQ(answer_with_folder_removed_while_waiting("start_library_watcher", gone),
            Answer(std::unexpected("Library path is not a directory: " + gone.string())));
  EXPECT_EQ(status(), R"({"running":true,"library_path":)" + json_string(library_.string()) + "}");
  EXPECT_EQ(load_persisted_library_path(db_path()), library_);
  settle("A - Still Watched.mp3");
}

// A change of folder says nothing to the windows before it takes over: what its watcher reports
// meanwhile is held, then dropped when the change fails, or told once it has taken over.
TEST_F(LibraryWatcherTest, AChangeSaysNothingOfItsWatcherBeforeItTakesOver) {
  const fs::path gone = temp_.path() / "gone";
  fs::create_directories(gone);
  const AppHandle app(events_, windows_);
  std::optional<LibraryTurn> job = hold_library_turn();
  auto answered = std::async(
      std::launch::async, [&, asked = ask_library(LibraryJob::FolderChange, gone)]() mutable {
        return commands::start_library_watcher(std::move(asked), state_->library_watcher,
                                               state_->db, app, reporting_factory("watch trouble"));
      });
  ASSERT_TRUE(wait_until([&] { return waiting_for(gone); }));
  fs::remove_all(gone);
  job.reset();
  ASSERT_EQ(answered.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(answered.get(), std::unexpected("Library path is not a directory: " + gone.string()));
  EXPECT_TRUE(events_named(events_, "library-watcher-error").empty());

  ASSERT_TRUE(commands::start_library_watcher(ask_library(LibraryJob::FolderChange, library_),
                                              state_->library_watcher, state_->db, app,
                                              reporting_factory("watch trouble")));
  EXPECT_EQ(
      events_named(events_, "library-watcher-error"),
      (std::vector<RecordedEvent>{{"library-watcher-error", R"({"error":"watch trouble"})"}}));
}

// A scan whose folder is removed while it waits for its turn imports nothing of what its walk
// found: it is refused when its turn comes, and the library folder and its setting stay.
TEST_F(LibraryWatcherTest, AScanWhoseFolderIsRemovedWhileItWaitsImportsNothing) {
  const fs::path gone = temp_.path() / "gone";
  write_song_file(gone / "Abba - Waterloo.mp3");
  ASSERT_EQ(ok("start_library_watcher", start_args(library_)), "null");
  EXPECT_EQ(answer_with_folder_removed_while_waiting("scan_library_cmd", gone),
            Answer(std::unexpected("Library path is not a directory: " + gone.string())));
  EXPECT_EQ(ok("get_song_count_cmd"), "0");
  EXPECT_EQ(status(), R"({"running":true,"library_path":)" + json_string(library_.string()) + "}");
  EXPECT_EQ(load_persisted_library_path(db_path()), library_);
  EXPECT_TRUE(events_named(events_, "scan-progress").empty());
}

// Two changes of folder dispatched one after the other line up in the order they were
// dispatched, whatever order their tasks run in (two tasks that reach a busy runtime together):
// the one dispatched last is the library folder at the end, the earlier one gives way to it.
TEST_F(LibraryWatcherTest, ChangesOfFolderLineUpInTheOrderTheyWereDispatched) {
  const fs::path first = temp_.path() / "first";
  const fs::path last = temp_.path() / "last";
  fs::create_directories(first);
  fs::create_directories(last);
  std::vector<std::function<void()>> held; // the runtime's tasks, not yet run
  const Dispatcher dispatcher(*state_, AppHandle(events_, windows_),
                              [&](std::function<void()> task) { held.push_back(std::move(task)); });
  auto first_answered = dispatch_on(dispatcher, "start_library_watcher", first);
  auto last_answered = dispatch_on(dispatcher, "start_library_watcher", last);
  ASSERT_EQ(held.size(), 2U);
  // The later task runs to its end before the earlier one begins.
  std::thread(held[1]).join();
  std::thread(held[0]).join();
  ASSERT_EQ(last_answered.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  EXPECT_EQ(last_answered.get(), Answer("null"));
  ASSERT_EQ(first_answered.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  EXPECT_EQ(first_answered.get(),
            Answer(std::unexpected("Superseded by a later change of the library folder to " +
                                   last.string())));
  EXPECT_EQ(status(), R"({"running":true,"library_path":)" + json_string(last.string()) + "}");
  EXPECT_EQ(load_persisted_library_path(db_path()), last);
}

} // namespace
} // namespace corvella::host::testing
