/*
 * Tests Dispatcher, which looks a command name up in its CommandTable, reads that row's arguments
 * from a JSON or byte body, and hands an Answer, either a result or a refusal text, to the
 * callback given to dispatch. dispatch returns NotHostCommand for a name with no row and Handled
 * otherwise, even when the arguments are refused. The tests cover the host table's rows, exact
 * name matching, refusal messages, and the rotation-changed events that changing commands emit.
 * Through a small table of its own, they also cover number kinds, optional arguments, and
 * asynchronous rows whose work goes to a scheduler and is answered later.
 */
#include "corvella/host/command_table/dispatcher.h"

#include "host_fixture.h"

#include <algorithm>
#include <atomic>
#include <fmt/format.h>
#include <future>
#include <thread>

namespace corvella::host::testing {
namespace {

// One expected table row: the command name and its argument keys with their kinds, compared with
// the CommandTable row at the same index.
struct RowCase {
  std::string_view name;
  std::vector<ArgSpec> args;
};

// What a pause, resume or stop says it was decided on.
const std::vector<ArgSpec> kDecidedOn = {{"requestId", "optional text"},
                                         {"betweenTurns", "optional boolean"},
                                         {"playback", "optional playback"}};

// Every host command with its JSON argument keys and types, in table order: the rows files in the
// order host_command_table adds them, each file's rows in its own order.
const RowCase kRows[] = {
    {"get_rotation", {}},
    {"get_rotation_rich", {}},
    {"get_song_info_batch", {{"songIds", "list of text"}}},
    {"get_singer_history", {{"singerId", "text"}}},
    {"get_singers", {}},
    {"add_singer", {{"name", "text"}}},
    {"delete_singer", {{"singerId", "text"}}},
    {"delete_request", {{"requestId", "text"}}},
    {"pause_singer", {{"singerName", "text"}}},
    {"unpause_singer", {{"singerName", "text"}}},
    {"move_singer", {{"requestId", "text"}, {"toRound", "u32"}, {"toPosition", "usize"}}},
    {"get_next_up", {}},
    {"get_now_playing", {}},
    {"start_playing", {{"betweenTurns", "optional boolean"}, {"playback", "optional playback"}}},
    {"complete_current", {{"requestId", "optional text"}, {"playback", "optional playback"}}},
    {"submit_request", {{"singerName", "text"}, {"songName", "text"}}},
    {"add_song_request",
     {{"singerName", "text"},
      {"songFilepath", "text"},
      {"songTitle", "text"},
      {"songArtist", "text"}}},
    {"add_late_arrival_song_request",
     {{"singerName", "text"},
      {"songFilepath", "text"},
      {"songTitle", "text"},
      {"songArtist", "text"}}},
    {"add_late_arrival", {{"singerId", "text"}, {"requestId", "text"}}},
    {"scan_library_cmd", {{"libraryPath", "text"}}},
    {"search_songs_cmd", {{"query", "text"}, {"page", "i64"}, {"pageSize", "i64"}}},
    {"get_song_count_cmd", {}},
    {"get_manufacturer_prefs_cmd", {}},
    {"set_manufacturer_prefs_cmd", {{"prefs", "list of pairs"}}},
    {"get_song_versions_cmd", {{"versionGroupId", "i64"}}},
    {"set_version_default_cmd", {{"songId", "i64"}}},
    {"start_library_watcher", {{"libraryPath", "text"}}},
    {"stop_library_watcher", {}},
    {"get_library_watcher_status", {}},
    {"audio_play_file", {{"filePath", "text"}}},
    {"audio_pause", kDecidedOn},
    {"audio_resume", kDecidedOn},
    {"audio_stop", kDecidedOn},
    {"audio_set_volume", {{"volume", "f32"}}},
    {"audio_set_pitch", {{"semitones", "f32"}}},
    {"audio_set_tempo", {{"tempo", "f32"}}},
    {"audio_seek", {{"position", "f64"}}},
    {"audio_set_auto_advance", {{"enabled", "boolean"}}},
    {"audio_get_info", {}},
    {"audio_get_cdg_frame", {}},
    {"scan_break_tracks_cmd", {{"libraryPath", "text"}}},
    {"get_break_track_playlist", {}},
    {"add_break_track", {{"track", "BreakTrack"}}},
    {"remove_break_track", {{"index", "usize"}}},
    {"move_break_track", {{"from", "usize"}, {"to", "usize"}}},
    {"shuffle_break_tracks", {}},
    {"play_break_track", {}},
    {"get_completion_mode", {}},
    {"set_completion_mode", {{"mode", "text"}}},
    {"get_auto_advance_delay", {}},
    {"set_auto_advance_delay", {{"delaySecs", "f64"}}},
    {"toggle_lyrics_window", {}},
    {"set_lyrics_window_visible", {{"visible", "boolean"}}},
    {"get_lyrics_window_visible", {}},
    {"start_local_server", {{"port", "u16"}}},
    {"stop_local_server", {}},
    {"get_server_info", {}},
    {"get_connected_singers", {}},
    {"connect_cloud_server", {{"baseUrl", "text"}, {"token", "text"}}},
    {"disconnect_cloud_server", {}},
};

using DispatcherTest = HostFixture;

TEST_F(DispatcherTest, TableListsEveryCommandWithItsKeysAndTypesInOrder) {
  const CommandTable& table = dispatcher_->table();
  // The count is checked first so that the loop may index both kRows and the table;
  // command_names() must list the same names in the same order.
  ASSERT_EQ(table.size(), std::size(kRows));
  for (std::size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(table[i].name, kRows[i].name) << "row " << i;
    EXPECT_EQ(table[i].args, kRows[i].args) << kRows[i].name;
    EXPECT_EQ(dispatcher_->command_names()[i], kRows[i].name);
    // Every host command's name must lie within the dispatcher's name length bounds.
    EXPECT_GE(table[i].name.size(), Dispatcher::kMinNameLength);
    EXPECT_LE(table[i].name.size(), Dispatcher::kMaxNameLength);
  }
}

// The commands that change the rotation or the singers tell every window when they succeed, so
// that each fetches them again; a refused call, a failed one and a reading one tell nobody.
TEST_F(DispatcherTest, CommandsThatChangeTheRotationTellEveryWindow) {
  // Each case gives a call and whether it should raise the rotation-changed count by exactly one,
  // not whether the call itself succeeds.
  struct Case {
    std::string_view command;
    std::string args;
    bool succeeds;
  };
  const std::string ann = add_singer("Ann");
  add_singer("Bob");
  // Counts only rotation-changed events with a null payload among everything the fixture's
  // recording sink has seen so far.
  const auto count = [&] {
    const auto events = events_.events();
    return std::ranges::count(events, RecordedEvent{"rotation-changed", "null"});
  };
  // Each add_singer above emitted one event, so the count starts at two.
  ASSERT_EQ(count(), 2) << "one for each singer added";
  // Zed is no singer and {"singerName"} is not valid JSON, so both are refused; the reading
  // commands change nothing, and a second complete_current in a row is expected to announce
  // nothing.
  const Case cases[] = {
      {"submit_request", R"({"singerName":"Ann","songName":"x"})", true},
      {"submit_request", R"({"singerName":"Zed","songName":"x"})", false},
      {"pause_singer", R"({"singerName":"Ann"})", true},
      {"pause_singer", R"({"singerName"})", false},
      {"unpause_singer", R"({"singerName":"Ann"})", true},
      {"get_rotation_rich", "{}", false},
      {"get_singers", "{}", false},
      {"get_now_playing", "{}", false},
      {"start_playing", "{}", true},
      {"complete_current", "{}", true},
      {"complete_current", "{}", false},
      {"delete_singer", "{\"singerId\":" + json_string(ann) + "}", true},
  };
  for (const Case& c : cases) {
    const auto before = count();
    (void)call(c.command, c.args);
    EXPECT_EQ(count() - before, c.succeeds ? 1 : 0) << c.command << " " << c.args;
  }
}

TEST_F(DispatcherTest, NamesMatchExactlyOrAreNotHostCommands) {
  // Thirty bytes, longer than any name in kRows.
  const std::string long_name(30, 'a');
  // Each near miss must be NotHostCommand: a case change, a leading or trailing space, a name one
  // byte short of or past a real one, and a real name followed by a NUL inside the view, so lookup
  // compares the whole view rather than a C string.
  const std::string_view unknown[] = {
      "Get_Singers",
      "get_singers ",
      " get_singers",
      "",
      "get",
      "plugin:dialog|open",
      "add_late_arrival_song_reques",
      "add_late_arrival_song_requestt",
      long_name,
      std::string_view("get_singers\0", 12),
      "abcdefghijklmnopqrstuvwxyz0", // 27 bytes
  };
  for (std::string_view name : unknown) {
    bool answered = false;
    // The callback must never run for a name the dispatcher does not handle.
    EXPECT_EQ(dispatcher_->dispatch(name, CallArgs::json("{}"), [&](Answer) { answered = true; }),
              Dispatch::NotHostCommand)
        << name;
    EXPECT_FALSE(answered) << name;
  }
  // command_not_found builds the text given for an unknown name.
  EXPECT_EQ(command_not_found("Get_Singers"), "Command Get_Singers not found");
  // Every real name is Handled even with an empty object, although rows with required keys then
  // answer with a refusal.
  for (const RowCase& row : kRows) {
    EXPECT_EQ(dispatcher_->dispatch(row.name, CallArgs::json("{}"), [](Answer) {}),
              Dispatch::Handled)
        << row.name;
  }
}

struct RefusalCase {
  std::string_view command;
  std::string args;
  std::string_view error;
};

TEST_F(DispatcherTest, RefusesBadArgumentsWithTheKeyCommandAndReason) {
  // A quoted JSON string, spliced in below as a requestId or singerId.
  const std::string id = "\"9a3e0c56-0f5f-4b7e-9a43-2b8f0d6c1e11\"";
  // Each refusal names the first failing key in row order, then the command, then the reason. A
  // JSON array or a body that is not JSON counts as having no keys, so a required key is missing.
  // Floats are refused for integer kinds even when whole, and 1e3 is shown as 1000.0. A null is
  // refused even for the optional playback.
  const RefusalCase cases[] = {
      {"add_singer", "{}",
       "invalid args `name` for command `add_singer`: command add_singer missing required key "
       "name"},
      {"add_singer", R"(["Ann"])",
       "invalid args `name` for command `add_singer`: command add_singer missing required key "
       "name"},
      {"add_singer", R"({"name": 5})",
       "invalid args `name` for command `add_singer`: invalid type: integer `5`, expected a "
       "string"},
      {"add_singer", R"({"name": null})",
       "invalid args `name` for command `add_singer`: invalid type: null, expected a string"},
      {"delete_singer", R"({"singer_id": )" + id + "}",
       "invalid args `singerId` for command `delete_singer`: command delete_singer missing "
       "required key singerId"},
      {"move_singer", R"({"requestId": )" + id + R"(, "toRound": -1, "toPosition": 0})",
       "invalid args `toRound` for command `move_singer`: invalid value: integer `-1`, expected "
       "u32"},
      {"move_singer", R"({"requestId": )" + id + R"(, "toRound": 4294967296, "toPosition": 0})",
       "invalid args `toRound` for command `move_singer`: invalid value: integer `4294967296`, "
       "expected u32"},
      {"move_singer", R"({"requestId": )" + id + R"(, "toRound": 2.5, "toPosition": 0})",
       "invalid args `toRound` for command `move_singer`: invalid type: floating point `2.5`, "
       "expected u32"},
      {"move_singer", R"({"requestId": )" + id + R"(, "toRound": 2.0, "toPosition": 0})",
       "invalid args `toRound` for command `move_singer`: invalid type: floating point `2.0`, "
       "expected u32"},
      {"move_singer", R"({"requestId": )" + id + R"(, "toRound": "2", "toPosition": 0})",
       "invalid args `toRound` for command `move_singer`: invalid type: string \"2\", expected "
       "u32"},
      {"move_singer", R"({"requestId": )" + id + R"(, "toRound": 1, "toPosition": -1})",
       "invalid args `toPosition` for command `move_singer`: invalid value: integer `-1`, "
       "expected usize"},
      {"move_singer", R"({"requestId": )" + id + R"(, "toRound": 1, "toPosition": 1e3})",
       "invalid args `toPosition` for command `move_singer`: invalid type: floating point "
       "`1000.0`, expected usize"},
      {"move_singer", R"({"requestId": 7, "toPosition": 0})",
       "invalid args `requestId` for command `move_singer`: invalid type: integer `7`, expected "
       "a string"},
      {"get_song_info_batch", R"({"songIds": [1]})",
       "invalid args `songIds` for command `get_song_info_batch`: invalid type: integer `1`, "
       "expected a string"},
      {"get_song_info_batch", R"({"songIds": "x"})",
       "invalid args `songIds` for command `get_song_info_batch`: invalid type: string \"x\", "
       "expected a sequence"},
      {"submit_request", R"({"songName": "Hello"})",
       "invalid args `singerName` for command `submit_request`: command submit_request missing "
       "required key singerName"},
      {"add_song_request", "not json",
       "invalid args `singerName` for command `add_song_request`: command add_song_request "
       "missing required key singerName"},
      {"audio_pause", R"({"playback": "over"})",
       "invalid args `playback` for command `audio_pause`: unknown variant `over`, expected one "
       "of `playing`, `paused`, `stopped`, `finished`"},
      {"complete_current", R"({"playback": null})",
       "invalid args `playback` for command `complete_current`: invalid type: null, expected "
       "enum StagePlayback"},
  };
  for (const RefusalCase& c : cases) {
    EXPECT_EQ(refused(c.command, c.args), c.error) << c.command << " " << c.args;
  }
  // get_singers answering an empty list shows that the refused add_singer calls added no one.
  EXPECT_EQ(ok("get_singers"), "[]") << "nothing ran for the refused calls";
}

TEST_F(DispatcherTest, ByteBodiesRefuseJsonArgumentsOnly) {
  Answer answer;
  // A byte body carries no keys: a row that needs one is refused with a bytes-payload message,
  // while get_rotation, which takes none, answers normally.
  ASSERT_EQ(dispatcher_->dispatch("add_singer", CallArgs::bytes(),
                                  [&](Answer a) { answer = std::move(a); }),
            Dispatch::Handled);
  EXPECT_EQ(answer, std::unexpected(std::string(
                        "invalid args `name` for command `add_singer`: command add_singer expected "
                        "a value for key name but the IPC call used a bytes payload")));
  ASSERT_EQ(dispatcher_->dispatch("get_rotation", CallArgs::bytes(),
                                  [&](Answer a) { answer = std::move(a); }),
            Dispatch::Handled);
  EXPECT_EQ(answer, Answer(R"({"rounds":[],"current_round":0,"current_position":0})"));
}

TEST_F(DispatcherTest, ExtraKeysAreNeverReadAndTheLastRepeatedKeyCounts) {
  const std::string id = add_singer("Ann");
  // The unknown singer_id key is never read, so its integer value causes no refusal.
  EXPECT_EQ(ok("delete_singer", R"({"singerId": ")" + id + R"(", "singer_id": 5})"),
            R"("Removed Ann")");
  // An array body is fine for a row that takes no arguments.
  EXPECT_EQ(ok("get_rotation", R"([1, 2])"),
            R"({"rounds":[],"current_round":0,"current_position":0})");
  const std::string bob = add_singer("Bob");
  // With singerId given twice, the later text value wins over the earlier integer, so the call
  // succeeds.
  EXPECT_EQ(ok("delete_singer", R"({"singerId": 5, "singerId": ")" + bob + "\"}"),
            R"("Removed Bob")");
}

TEST_F(DispatcherTest, NobodyNextAnswersNullNotARefusal) {
  // An empty rotation gives a successful answer of JSON null.
  EXPECT_EQ(ok("get_next_up"), "null");
}

// Rows of a table of their own: the dispatcher's number kinds, an optional argument and an
// asynchronous command.
CommandTable test_table(std::atomic<std::thread::id>& ran_on) {
  CommandTable table;
  // sync_command reads each listed key as the matching arg kind, in order, and passes the values
  // to the handler; the handler's return value becomes the JSON answer.
  table.push_back(sync_command<arg::F32>("echo_float32", {"volume"},
                                         [](const CallContext&, float v) { return v; }));
  table.push_back(sync_command<arg::F64, arg::U16>(
      "echo_f64_and_u16", {"position", "port"},
      [](const CallContext&, double d, std::uint16_t p) { return d + p; }));
  table.push_back(sync_command<arg::PairList>(
      "echo_pairs_list", {"prefs"},
      [](const CallContext&, std::vector<std::pair<std::string, std::int64_t>> prefs) {
        return prefs;
      }));
  table.push_back(sync_command<arg::OptionalText, arg::OptionalBool>(
      "echo_optionals", {"note", "flag"},
      [](const CallContext&, std::optional<std::string> note, std::optional<bool> flag) {
        // Absent values print as none, so an empty body answers "none/none".
        return fmt::format("{}/{}", note.value_or("none"), flag ? (*flag ? "yes" : "no") : "none");
      }));
  table.push_back(async_command<arg::Text>(
      "slow_echo_cmd", {"libraryPath"},
      [&ran_on](const CallContext&, std::string text) -> std::expected<std::string, std::string> {
        // Records the thread the handler ran on, so the async test can compare it with the thread
        // that ran the queued tasks.
        ran_on = std::this_thread::get_id();
        // An empty path is refused by the handler itself, not by argument reading.
        if (text.empty()) {
          return std::unexpected(std::string("Empty path"));
        }
        return text;
      }));
  return table;
}

class NumberAndAsyncRowsTest : public HostFixture {
protected:
  // Builds a second Dispatcher over the fixture's state with test_table, whose scheduler only
  // queues each task in pending_, so the test decides when, and on which thread, asynchronous work
  // runs.
  NumberAndAsyncRowsTest()
      : own_(
            *state_, AppHandle(events_, windows_),
            [this](std::function<void()> task) { pending_.push_back(std::move(task)); },
            test_table(ran_on_)) {}

  // Dispatches and returns what the callback received; the unanswered sentinel remains if the row
  // does not call back before dispatch returns.
  Answer sync_call(std::string_view name, std::string_view args) {
    Answer answer = std::unexpected(std::string("unanswered"));
    EXPECT_EQ(own_.dispatch(name, CallArgs::json(args), [&](Answer a) { answer = std::move(a); }),
              Dispatch::Handled);
    return answer;
  }

  // ran_on_ and pending_ are declared before own_, so both exist when own_'s constructor receives
  // test_table(ran_on_) and the queueing lambda.
  std::atomic<std::thread::id> ran_on_;
  std::vector<std::function<void()>> pending_;
  Dispatcher own_;
};

TEST_F(NumberAndAsyncRowsTest, FloatsTakeIntegersAndRefuseWhatTheyCannotHold) {
  struct Case {
    std::string_view command;
    std::string_view args;
    Answer answer;
  };
  // Integers are accepted for floats and print as 1.0. 1e39 lies beyond f32 and 1e999 beyond any
  // double; both are refused with the number as written. Port 65536 is one past u16, so it is
  // refused although position is fine. A pair needs exactly two elements.
  const Case cases[] = {
      {"echo_float32", R"({"volume": 1})", "1.0"},
      {"echo_float32", R"({"volume": 0.5})", "0.5"},
      {"echo_float32", R"({"volume": 1e39})",
       std::unexpected(std::string("invalid args `volume` for command `echo_float32`: invalid "
                                   "value: floating point `1e39`, expected f32"))},
      {"echo_float32", R"({"volume": 1e999})",
       std::unexpected(std::string("invalid args `volume` for command `echo_float32`: invalid "
                                   "value: floating point `1e999`, expected f32"))},
      {"echo_float32", R"({"volume": true})",
       std::unexpected(std::string("invalid args `volume` for command `echo_float32`: invalid "
                                   "type: boolean `true`, expected f32"))},
      {"echo_f64_and_u16", R"({"position": 12, "port": 65535})", "65547.0"},
      {"echo_f64_and_u16", R"({"position": 1.5, "port": 65536})",
       std::unexpected(std::string("invalid args `port` for command `echo_f64_and_u16`: invalid "
                                   "value: integer `65536`, expected u16"))},
      {"echo_pairs_list", R"({"prefs": [["SC", 1], ["ZM", 2]]})", R"([["SC",1],["ZM",2]])"},
      {"echo_pairs_list", R"({"prefs": [["SC"]]})",
       std::unexpected(std::string("invalid args `prefs` for command `echo_pairs_list`: invalid "
                                   "length 1, expected a tuple of size 2"))},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sync_call(c.command, c.args), c.answer) << c.command << " " << c.args;
  }
}

// An optional argument left out (or a byte body) reads as nothing; one given is read, and
// refused, as its kind is.
TEST_F(NumberAndAsyncRowsTest, OptionalArgumentsMayBeLeftOut) {
  struct Case {
    std::string_view args;
    Answer answer;
  };
  // An array body counts as no keys, an unknown key such as other is ignored, and a null is
  // refused rather than read as left out.
  const Case cases[] = {
      {"{}", R"("none/none")"},
      {"[1]", R"("none/none")"},
      {R"({"note": "hi", "flag": false})", R"("hi/no")"},
      {R"({"flag": true, "other": 1})", R"("none/yes")"},
      {R"({"note": 5})",
       std::unexpected(std::string("invalid args `note` for command `echo_optionals`: invalid "
                                   "type: integer `5`, expected a string"))},
      {R"({"note": "hi", "flag": null})",
       std::unexpected(std::string("invalid args `flag` for command `echo_optionals`: invalid "
                                   "type: null, expected a boolean"))},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sync_call("echo_optionals", c.args), c.answer) << c.args;
  }
  // A byte body reads every optional argument as absent.
  Answer answer;
  ASSERT_EQ(
      own_.dispatch("echo_optionals", CallArgs::bytes(), [&](Answer a) { answer = std::move(a); }),
      Dispatch::Handled);
  EXPECT_EQ(answer, Answer(R"("none/none")"));
}

TEST_F(NumberAndAsyncRowsTest, AsyncCommandsAnswerLaterFromTheRuntimeThread) {
  std::vector<Answer> answers;
  std::mutex answers_mutex;
  // The lock guards answers, since collect is called from the runtime thread.
  const auto collect = [&](Answer a) {
    std::lock_guard lock(answers_mutex);
    answers.push_back(std::move(a));
  };
  EXPECT_EQ(own_.dispatch("slow_echo_cmd", CallArgs::json(R"({"libraryPath": "/music"})"), collect),
            Dispatch::Handled);
  // Even the missing-key refusal for this call is only given once its queued task runs, as the
  // empty answers below show.
  EXPECT_EQ(own_.dispatch("slow_echo_cmd", CallArgs::json("{}"), collect), Dispatch::Handled);
  EXPECT_TRUE(answers.empty()) << "taken, not yet answered";
  EXPECT_EQ(sync_call("echo_float32", R"({"volume": 2})"), Answer("2.0"))
      << "other calls are answered meanwhile";
  // One queued task per slow_echo_cmd dispatch; the synchronous echo_float32 call queued none.
  ASSERT_EQ(pending_.size(), 2U);
  std::thread runtime([&] {
    for (auto& task : pending_) {
      task();
    }
  });
  // The id is read before join, because a joined std::thread reports a default id.
  const std::thread::id runtime_id = runtime.get_id();
  runtime.join();
  // The handler ran on the runtime thread, not on the test's own thread.
  EXPECT_EQ(ran_on_.load(), runtime_id);
  // Answers arrive in the order the queued tasks ran, which is the dispatch order.
  ASSERT_EQ(answers.size(), 2U);
  EXPECT_EQ(answers[0], Answer(R"("/music")"));
  EXPECT_EQ(answers[1], std::unexpected(std::string(
                            "invalid args `libraryPath` for command `slow_echo_cmd`: command "
                            "slow_echo_cmd missing required key libraryPath")));
}

} // namespace
} // namespace corvella::host::testing
