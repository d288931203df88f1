/*
 * Drives the break-track commands through the fixture's dispatcher: adding tracks as objects or
 * four-element arrays, playing from the playlist cursor, removing, moving and shuffling around
 * that cursor, scanning a folder, and the end-of-song settings. The helpers read the playlist back
 * in two ways. One reads the shared in-memory state under its lock. The other opens a fresh
 * catalog connection, so every edit can be checked both in memory and as saved. Several tests
 * check what survives a failure: an edit that could not be saved stays in memory, a play with no
 * audio queue still moves the cursor, and a refused argument adds nothing.
 */
#include "corvella/host/commands/break_track_commands.h"

#include "corvella/catalog/break_tracks.h"
#include "corvella/catalog/schema.h"
#include "corvella/host/library/catalog_connection.h"
#include "host_fixture.h"

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

namespace corvella::host::testing {
namespace {

class BreakTrackCommandsTest : public HostFixture {
protected:
  // Adds a track whose path, artist and title are `name` with "/", " artist" and " title".
  void add(std::string_view name) {
    // `name` is pasted into the JSON unescaped, so it must hold no quote or backslash. The command
    // must answer "null", or the adding test fails at this line.
    const std::string n(name);
    EXPECT_EQ(ok("add_break_track", R"({"track":{"filepath":"/music/)" + n + R"(.mp3","artist":")" +
                                        n + R"( artist","title":")" + n +
                                        R"( title","format":"MP3"}})"),
              "null");
  }
  void add_all(std::initializer_list<std::string_view> names) {
    for (std::string_view name : names) {
      add(name);
    }
  }
  // The answer of a play of the track named `name`.
  static std::string playing(std::string_view name) {
    const std::string n(name);
    return "\"Playing break track: " + n + " artist - " + n + " title\"";
  }
  std::vector<std::string> track_names() {
    std::vector<std::string> names;
    for (const auto& track : state_->break_tracks.lock()->playlist.tracks) {
      // Cuts off the six characters of " title" that add() appended, so "A title" reads back as
      // "A". Only titles made by add() give back their name; any other title is cut short.
      names.push_back(track.title.substr(0, track.title.size() - 6));
    }
    return names;
  }
  // The index of the next track to play. After three plays of three tracks it is 3, one past the
  // last index.
  std::size_t cursor() { return state_->break_tracks.lock()->playlist.current_index; }
  // The playlist as the catalog holds it.
  catalog::BreakTrackPlaylist stored() {
    // A separate connection to the catalog file sees only what was written to disk, never the
    // unsaved in-memory playlist. On any failure the expectations are flagged and an empty
    // playlist is returned, so the comparison that follows fails as well.
    auto conn = open_catalog_connection(temp_.path() / kCatalogFileName);
    EXPECT_TRUE(conn.has_value());
    EXPECT_TRUE(catalog::init_database(*conn));
    auto playlist = catalog::load_playlist(*conn);
    EXPECT_TRUE(playlist.has_value());
    return playlist.value_or(catalog::BreakTrackPlaylist{});
  }
  std::vector<std::string> stored_names() {
    std::vector<std::string> names;
    for (const auto& track : stored().tracks) {
      names.push_back(track.title.substr(0, track.title.size() - 6));
    }
    return names;
  }
};

// Each play answers the track under the cursor and then advances it. Once the cursor reaches the
// end the play is refused, and the cursor does not wrap back to the start.
TEST_F(BreakTrackCommandsTest, PlayingWalksThePlaylistOnceFromTheCursor) {
  add_all({"A", "B", "C"});
  for (std::string_view name : {"A", "B", "C"}) {
    EXPECT_EQ(ok("play_break_track"), playing(name));
  }
  EXPECT_EQ(refused("play_break_track"), "No more break tracks in playlist");
  EXPECT_EQ(audio_commands(),
            (std::vector<AudioCmd>{audio_cmd::PlayFile{"/music/A.mp3", std::nullopt, 1},
                                   audio_cmd::PlayFile{"/music/B.mp3", std::nullopt, 2},
                                   audio_cmd::PlayFile{"/music/C.mp3", std::nullopt, 3}}))
      << "each numbered as the stage's next song";
  // The refused fourth play left the cursor at 3, equal to the playlist size.
  EXPECT_EQ(cursor(), 3U);
}

// Worked cases from [A, B, C, D] with the cursor at 2. Removing index 0 shifts C to index 1, so
// the cursor drops to 1. Moving A from 0 to 2 gives [B, C, A, D] with the cursor still 2, so A is
// due instead of C. A `to` of 4 is past the last index 3: the answer is still null, but nothing
// moves.
TEST_F(BreakTrackCommandsTest, EditsMoveTheCursorByIndexAndAreSaved) {
  struct Case {
    std::string_view name;
    std::string_view command;
    std::string_view args;
    std::vector<std::string> tracks;
    std::size_t cursor;
    std::string_view next;
  };
  // Each case starts from [A, B, C, D] after two plays (cursor 2, C due).
  const Case cases[] = {
      {"remove before the cursor", "remove_break_track", R"({"index":0})", {"B", "C", "D"}, 1, "C"},
      {"remove at the cursor", "remove_break_track", R"({"index":2})", {"A", "B", "D"}, 2, "D"},
      {"remove after the cursor", "remove_break_track", R"({"index":3})", {"A", "B", "C"}, 2, "C"},
      {"move keeps the cursor's number",
       "move_break_track",
       R"({"from":0,"to":2})",
       {"B", "C", "A", "D"},
       2,
       "A"},
      {"move out of range",
       "move_break_track",
       R"({"from":1,"to":4})",
       {"A", "B", "C", "D"},
       2,
       "C"},
      {"shuffle puts the due track first", "shuffle_break_tracks", "{}", {"C"}, 0, "C"},
  };
  // SCOPED_TRACE adds the case name to every failure raised inside this iteration.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the in-memory playlist so each case starts again from the same four tracks.
    state_->break_tracks.lock()->playlist = {};
    add_all({"A", "B", "C", "D"});
    // Two plays set the cursor to 2 with C due. Their answers and audio commands are not checked
    // here.
    ok("play_break_track");
    ok("play_break_track");
    EXPECT_EQ(ok(c.command, c.args), "null");
    const std::vector<std::string> names = track_names();
    // Only the first track of a shuffle is fixed, so the case's track list is not compared. The
    // test checks the size, that C comes first, and that the shuffled flag is set.
    if (c.command == "shuffle_break_tracks") {
      ASSERT_EQ(names.size(), 4U);
      EXPECT_EQ(names.front(), "C");
      EXPECT_TRUE(state_->break_tracks.lock()->playlist.shuffled);
    } else {
      EXPECT_EQ(names, c.tracks);
    }
    EXPECT_EQ(stored_names(), names) << "saved after the edit";
    EXPECT_EQ(cursor(), c.cursor);
    // The next play shows which track the cursor now points at.
    EXPECT_EQ(ok("play_break_track"), playing(c.next));
  }
}

TEST_F(BreakTrackCommandsTest, RemovingBeyondTheEndChangesNothing) {
  add_all({"A"});
  // Index 1 equals the size of a one-track playlist, so it is out of range.
  EXPECT_EQ(refused("remove_break_track", R"({"index":1})"), "Index out of range");
  EXPECT_EQ(track_names(), std::vector<std::string>{"A"});
}

// The object form takes its fields in any order and ignores unknown keys such as "extra". The
// array form needs exactly four strings, in the order filepath, artist, title, format. The
// playlist answer writes the fields in that fixed order, followed by "current_index" and
// "shuffle".
TEST_F(BreakTrackCommandsTest, TracksAreReadFromAnObjectOrAnArrayOfFourTexts) {
  EXPECT_EQ(ok("add_break_track", R"({"track":["/m/x.ogg","Abba","Waterloo","OGG"]})"), "null");
  EXPECT_EQ(ok("add_break_track", R"({"track":{"format":"MP3","title":"T","artist":"Ar",)"
                                  R"("filepath":"/m/y.mp3","extra":1}})"),
            "null");
  EXPECT_EQ(
      ok("get_break_track_playlist"),
      R"({"tracks":[{"filepath":"/m/x.ogg","artist":"Abba","title":"Waterloo","format":"OGG"},)"
      R"({"filepath":"/m/y.mp3","artist":"Ar","title":"T","format":"MP3"}],)"
      R"("current_index":0,"shuffle":false})");
  const std::string prefix = "invalid args `track` for command `add_break_track`: ";
  // Each refusal text is the argument name and command followed by the parser's message: a missing
  // field, a repeated field, a field of the wrong type, a wrong array length, or a value that is
  // neither an object nor an array.
  const std::pair<std::string_view, std::string> refusals[] = {
      {R"({"track":{"filepath":"a","artist":"b","title":"c"}})", "missing field `format`"},
      {R"({"track":{"filepath":"a","artist":"b","title":"c","title":"d","format":"e"}})",
       "duplicate field `title`"},
      {R"({"track":{"filepath":"a","artist":5,"title":"c","format":"e"}})",
       "invalid type: integer `5`, expected a string"},
      {R"({"track":["a","b","c"]})",
       "invalid length 3, expected struct BreakTrack with 4 elements"},
      {R"({"track":["a","b","c","d","e"]})",
       "invalid length 5, expected struct BreakTrack with 4 elements"},
      {R"({"track":"a"})", "invalid type: string \"a\", expected struct BreakTrack"},
  };
  for (const auto& [args, error] : refusals) {
    EXPECT_EQ(refused("add_break_track", args), prefix + error) << args;
  }
  // Only the two valid adds remain; no refused add left a track behind.
  EXPECT_EQ(track_names().size(), 2U);
}

// The scan walks subfolders and skips notes.txt. It splits "Artist - Title" file names, uses
// "Unknown Artist" when there is no dash, and takes the format from the extension in upper case.
// It answers only the tracks it newly added, so a rescan answers "[]".
TEST_F(BreakTrackCommandsTest, AScanAnswersTheTracksItAdded) {
  const auto folder = temp_.path() / "breaks";
  make_file("breaks/Queen - Bohemian.mp3");
  make_file("breaks/notes.txt");
  const std::string folder_json = "{\"libraryPath\":" + json_string(folder.string()) + "}";
  const std::string bohemian = R"([{"filepath":)" +
                               json_string((folder / "Queen - Bohemian.mp3").string()) +
                               R"(,"artist":"Queen","title":"Bohemian","format":"MP3"}])";
  EXPECT_EQ(ok("scan_break_tracks_cmd", folder_json), bohemian);
  EXPECT_EQ(ok("scan_break_tracks_cmd", folder_json), "[]") << "tracks held are not added again";
  make_file("breaks/sub/Waterloo.FLAC");
  EXPECT_EQ(ok("scan_break_tracks_cmd", folder_json),
            R"([{"filepath":)" + json_string((folder / "sub" / "Waterloo.FLAC").string()) +
                R"(,"artist":"Unknown Artist","title":"Waterloo","format":"FLAC"}])");
  // The two tracks found by the scans were saved to the catalog as well.
  EXPECT_EQ(stored().tracks.size(), 2U);
  const std::string missing =
      "{\"libraryPath\":" + json_string((temp_.path() / "missing").string()) + "}";
  // A folder that does not exist gives an empty list, not a refusal.
  EXPECT_EQ(ok("scan_break_tracks_cmd", missing), "[]");
}

// The 1000 files give the scan enough work that it is still walking the folder when the poll is
// sent.
TEST_F(BreakTrackCommandsTest, AScanRunsBesideTheOtherCallsAndAnswersWhenDone) {
  using namespace std::chrono_literals;
  constexpr int kFiles = 1000;
  for (int i = 0; i < kFiles; ++i) {
    make_file("breaks/Artist - Track " + std::to_string(i) + ".mp3");
  }
  const std::string folder_json =
      "{\"libraryPath\":" + json_string((temp_.path() / "breaks").string()) + "}";
  // Another holder of the playlist keeps the scan running (it waits for the lock once it has
  // walked the folder) until released, for at most a few seconds.
  std::promise<void> held;
  std::promise<void> release;
  // The holder takes the playlist lock before the scan is dispatched. The 5 s wait bounds the test
  // if release is never set.
  std::thread holder([&, released = release.get_future()] {
    auto locked = state_->break_tracks.lock();
    held.set_value();
    released.wait_for(5s);
  });
  // Dispatching only after the lock is held keeps the scan from taking the lock first and
  // finishing early.
  held.get_future().wait();

  // std::promise is move-only, so a shared_ptr lets the callback capture it by copy.
  auto scan = std::make_shared<std::promise<Answer>>();
  std::future<Answer> scanned = scan->get_future();
  const auto start = std::chrono::steady_clock::now();
  // Handled means the command was accepted; its answer arrives later through the callback.
  EXPECT_EQ(dispatcher_->dispatch("scan_break_tracks_cmd", CallArgs::json(folder_json),
                                  [scan](Answer a) { scan->set_value(std::move(a)); }),
            Dispatch::Handled);
  const Answer polled = call("audio_get_info");
  const auto answered_after = std::chrono::steady_clock::now() - start;
  EXPECT_TRUE(polled.has_value());
  EXPECT_LT(answered_after, 200ms) << "the page's poll waits for the scan";
  EXPECT_EQ(scanned.wait_for(0s), std::future_status::timeout) << "the scan is still running";

  // Releasing the lock lets the scan add and save all 1000 tracks, then answer within the 10 s
  // bound.
  release.set_value();
  holder.join();
  ASSERT_EQ(scanned.wait_for(10s), std::future_status::ready);
  const Answer answer = scanned.get();
  ASSERT_TRUE(answer.has_value()) << answer.error();
  EXPECT_EQ(track_names().size(), static_cast<std::size_t>(kFiles));
  EXPECT_EQ(stored().tracks.size(), static_cast<std::size_t>(kFiles));
}

TEST_F(BreakTrackCommandsTest, AFailedSaveKeepsTheEditInMemory) {
  // A directory with this name cannot be opened as a SQLite database, so saving fails with
  // SQLite's own text.
  std::filesystem::create_directories(temp_.path() / "folder.db");
  state_->break_tracks.lock()->db_path = temp_.path() / "folder.db";
  EXPECT_EQ(refused("add_break_track", R"({"track":["/m/x.ogg","Abba","Waterloo","OGG"]})"),
            "unable to open database file");
  // The refused add still left its track in the in-memory playlist.
  EXPECT_EQ(track_names().size(), 1U);
}

TEST_F(BreakTrackCommandsTest, APlayWithTheAudioThreadGoneStillMovesTheCursor) {
  add_all({"A", "B"});
  // With the audio queue closed, sending the play command fails.
  close_audio_queue();
  EXPECT_EQ(refused("play_break_track"), "sending on a closed channel");
  // The cursor moved from 0 to 1 before the send failed, so B is now due.
  EXPECT_EQ(cursor(), 1U);
}

// The defaults are "silence" and 10.0. Modes match exactly and case-sensitively: "Silence",
// "none", a trailing space and an empty string are all stored as "silence".
TEST_F(BreakTrackCommandsTest, TheEndOfSongSettingsAreStoredAndAnswered) {
  EXPECT_EQ(ok("get_completion_mode"), R"("silence")");
  EXPECT_EQ(ok("get_auto_advance_delay"), "10.0");
  const std::pair<std::string_view, std::string_view> modes[] = {
      {"auto_crossfade_break", "auto_crossfade_break"},
      {"delay_then_auto_play", "delay_then_auto_play"},
      {"Silence", "silence"},
      {"auto_crossfade_break", "auto_crossfade_break"},
      {"none", "silence"},
      {"delay_then_auto_play ", "silence"},
      {"", "silence"},
  };
  for (const auto& [sent, stored] : modes) {
    EXPECT_EQ(ok("set_completion_mode", "{\"mode\":" + json_string(sent) + "}"), "null");
    EXPECT_EQ(ok("get_completion_mode"), json_string(stored)) << sent;
  }
  // Delays are kept without clamping, so -5 and 1e6 come back unchanged. They are answered as
  // floating-point text, such as "-5.0".
  const std::pair<std::string_view, std::string_view> delays[] = {
      {"-5", "-5.0"}, {"1e6", "1000000.0"}, {"2.5", "2.5"}};
  for (const auto& [sent, answered] : delays) {
    EXPECT_EQ(ok("set_auto_advance_delay", "{\"delaySecs\":" + std::string(sent) + "}"), "null");
    EXPECT_EQ(ok("get_auto_advance_delay"), answered);
  }
}

} // namespace
} // namespace corvella::host::testing
