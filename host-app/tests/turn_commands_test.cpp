#include "corvella/host/commands/turn_commands.h"

#include "host_fixture.h"

#include <algorithm>
#include <atomic>
#include <fmt/format.h>
#include <latch>
#include <map>
#include <thread>
#include <variant>

namespace corvella::host::testing {
namespace {

namespace fs = std::filesystem;

class TurnCommandsTest : public HostFixture {
protected:
  TurnCommandsTest() {
    song_ = make_file("lib/Queen/Bohemian.zip");
    set_library_folder(temp_.path() / "lib");
  }

  void request_file(std::string_view singer, std::string_view title) {
    ok("add_song_request", "{\"singerName\":" + json_string(singer) +
                               R"(,"songFilepath":"Queen/Bohemian.zip","songTitle":)" +
                               json_string(title) + R"(,"songArtist":"Queen"})");
  }
  void request_name(std::string_view singer) {
    ok("submit_request", "{\"singerName\":" + json_string(singer) + R"(,"songName":"x"})");
  }
  // The id text of the singer's first request.
  std::string request_of(std::string_view singer) {
    auto session = state_->session->lock();
    const rotation::SingerId id = session->singers.find_by_name(singer).front();
    for (const auto& [request_id, request] : session->requests) {
      if (request.singer_ids.front() == id) {
        return request_id.to_string();
      }
    }
    ADD_FAILURE() << singer << " has no request";
    return {};
  }
  // The stage's playback as the status poll answers it.
  std::string stage_playback() {
    const std::string info = ok("audio_get_info");
    const std::string key = R"("stage_playback":")";
    const std::size_t at = info.find(key) + key.size();
    return info.substr(at, info.find('"', at) - at);
  }
  // The end of a `NowPlayingInfo` object: its request id.
  static std::string of_request(const std::string& id) { return R"(,"request_id":")" + id + "\"}"; }

  fs::path song_;
};

TEST_F(TurnCommandsTest, NobodyNextIsNullAndCannotStart) {
  EXPECT_EQ(ok("get_next_up"), "null");
  EXPECT_EQ(refused("start_playing"), "no more singers in the rotation");
  add_singer("Ann");
  request_name("Ann");
  ok("pause_singer", R"({"singerName":"Ann"})");
  EXPECT_EQ(ok("get_next_up"), "null") << "every remaining slot is paused";
  EXPECT_EQ(refused("start_playing"), "no more singers in the rotation");
  EXPECT_TRUE(audio_commands().empty());
}

TEST_F(TurnCommandsTest, NextUpIsWrittenWithItsKeysInOrder) {
  const std::string ann = add_singer("Ann");
  request_name("Ann");
  const rotation::Request request = state_->session->lock()->requests.begin()->second;
  EXPECT_EQ(ok("get_next_up"), "{\"request_id\":\"" + request.id.to_string() + "\",\"song_id\":\"" +
                                   request.song_id.to_string() + "\",\"singer_ids\":[\"" + ann +
                                   "\"],\"stage_names\":[\"Ann\"],\"round\":1,"
                                   "\"position\":0,\"is_group\":false}");
}

TEST_F(TurnCommandsTest, StartPlayingSendsTheFileAndTellsTheRelay) {
  add_singer("Ann");
  request_file("Ann", "Bohemian Rhapsody");
  attach_relay_client();
  const rotation::RequestId turn = state_->session->lock()->requests.begin()->first;
  EXPECT_EQ(ok("start_playing"),
            R"({"singer_names":["Ann"],"song_title":"Bohemian Rhapsody","song_artist":"Queen",)"
            R"("round":1,"position":0,"is_group":false,"has_file":true)" +
                of_request(turn.to_string()));
  const std::vector<AudioCmd> queued{audio_cmd::PlayFile{song_.string(), turn, 1}};
  EXPECT_EQ(audio_commands(), queued) << "the turn's song, tagged with the turn";
  const auto messages = relay_messages();
  ASSERT_EQ(messages.size(), 2U);
  EXPECT_EQ(
      messages[0],
      R"({"type":"song_playing","singer_name":"Ann","song_title":"Bohemian Rhapsody","round":1})");
  EXPECT_EQ(messages[1], R"({"type":"rotation_update","rounds":[{"round":1,"singers":["Ann"]}],)"
                         R"("current_round":0,"current_position":0,"is_playing":true})");
  EXPECT_EQ(ok("start_playing"), R"({"singer_names":["Ann"],"song_title":"Bohemian Rhapsody",)"
                                 R"("song_artist":"Queen","round":1,"position":0,)"
                                 R"("is_group":false,"has_file":true)" +
                                     of_request(turn.to_string()))
      << "the playing turn starts over";
  EXPECT_EQ(audio_commands().size(), 1U);
}

TEST_F(TurnCommandsTest, ATurnWithoutAFileStartsWithoutAudio) {
  add_singer("Ann");
  request_name("Ann");
  attach_relay_client();
  EXPECT_EQ(ok("start_playing"), R"({"singer_names":["Ann"],"song_title":"","song_artist":"",)"
                                 R"("round":1,"position":0,"is_group":false,"has_file":false)" +
                                     of_request(request_of("Ann")));
  EXPECT_TRUE(audio_commands().empty());
  EXPECT_EQ(relay_messages().front(),
            R"({"type":"song_playing","singer_name":"Ann","song_title":"Unknown","round":1})");
}

TEST_F(TurnCommandsTest, AFileThatIsGoneBlocksTheTurnEveryTime) {
  add_singer("Ann");
  request_file("Ann", "B");
  fs::remove(song_);
  const std::string error = "Song file not found: " + song_.string() +
                            ". Browse/scan the exact karaoke library folder that contains this "
                            "file.";
  EXPECT_EQ(refused("start_playing"), error);
  EXPECT_EQ(refused("start_playing"), error);
  EXPECT_TRUE(audio_commands().empty());
  EXPECT_FALSE(state_->session->lock()->is_playing);
}

TEST_F(TurnCommandsTest, AClosedAudioQueueBlocksFileTurnsOnly) {
  add_singer("Ann");
  add_singer("Bob");
  request_file("Ann", "B");
  request_name("Bob");
  close_audio_queue();
  EXPECT_EQ(refused("start_playing"), "Audio thread unavailable: sending on a closed channel");
  EXPECT_FALSE(state_->session->lock()->is_playing);
  ok("pause_singer", R"({"singerName":"Ann"})");
  EXPECT_EQ(ok("start_playing"), R"({"singer_names":["Bob"],"song_title":"","song_artist":"",)"
                                 R"("round":1,"position":1,"is_group":false,"has_file":false)" +
                                     of_request(request_of("Bob")));
}

TEST_F(TurnCommandsTest, CompleteCurrentNamesTheNextTurnOrTheEnd) {
  add_singer("Ann");
  add_singer("Bob");
  request_name("Ann");
  request_name("Bob");
  attach_relay_client();
  EXPECT_EQ(refused("complete_current"), "no singer is currently playing");
  EXPECT_TRUE(relay_messages().empty());
  ok("start_playing");
  relay_messages();
  EXPECT_EQ(ok("complete_current"), R"x("Song completed. Next up: Bob (Round 1, Position 2)")x");
  EXPECT_EQ(relay_messages(),
            (std::vector<std::string>{
                R"({"type":"song_completed"})",
                R"({"type":"rotation_update","rounds":[{"round":1,"singers":["Bob"]}],)"
                R"("current_round":0,"current_position":1,"is_playing":false})"}));
  ok("start_playing");
  EXPECT_EQ(ok("complete_current"), R"("Song completed. No more singers in the rotation.")");
}

// Every window reads the turn on stage as "start_playing" answered it, until it is completed:
// also while its song has ended with auto-advance off, and while its singer is paused.
TEST_F(TurnCommandsTest, NowPlayingIsTheTurnOnStageUntilItIsCompleted) {
  add_singer("Ann");
  add_singer("Bob");
  request_file("Ann", "Bohemian Rhapsody");
  request_name("Bob");
  EXPECT_EQ(ok("get_now_playing"), "null") << "before the show";
  const std::string started = ok("start_playing");
  EXPECT_EQ(ok("get_now_playing"), started);
  ok("pause_singer", R"({"singerName":"Ann"})");
  EXPECT_EQ(ok("get_now_playing"), started) << "a pause does not take the turn off the stage";
  ok("complete_current");
  EXPECT_EQ(ok("get_now_playing"), "null") << "between turns";
  const std::string second = ok("start_playing");
  EXPECT_EQ(second, R"({"singer_names":["Bob"],"song_title":"","song_artist":"",)"
                    R"("round":1,"position":1,"is_group":false,"has_file":false)" +
                        of_request(request_of("Bob")));
  EXPECT_EQ(ok("get_now_playing"), second);
}

const std::string kChanged = "The turn on stage has changed";

std::string turn_args(const std::string& id) {
  return R"({"requestId":)" + json_string(id) + "}";
}
const std::string kBetweenTurns = R"({"betweenTurns":true})";

// A caller names the turn it decided on: the one it ends or whose song it stops, or none when
// it starts a turn between turns. Decided on a turn no longer on stage, the call is refused with
// one text and changes nothing; without the names, each command does what it always did.
TEST_F(TurnCommandsTest, AnAdvanceDecidedOnATurnNoLongerOnStageIsRefused) {
  for (const char* name : {"Ann", "Bob", "Cy"}) {
    add_singer(name);
    request_file(name, std::string(name) + " Song");
  }
  const std::string ann = request_of("Ann");
  const std::string bob = request_of("Bob");
  EXPECT_EQ(refused("complete_current", turn_args(ann)), kChanged) << "nobody is on stage yet";
  EXPECT_EQ(refused("audio_stop", turn_args(ann)), kChanged);
  EXPECT_TRUE(refused("complete_current", turn_args("Ann")).starts_with("Invalid request_id: "));
  ok("start_playing", kBetweenTurns);
  (void)audio_commands();
  EXPECT_EQ(refused("start_playing", kBetweenTurns), kChanged) << "Ann's song is not started over";
  EXPECT_EQ(refused("complete_current", turn_args(bob)), kChanged) << "Bob is not on stage";
  EXPECT_EQ(refused("audio_stop", turn_args(bob)), kChanged) << "Ann's song plays on";
  EXPECT_TRUE(audio_commands().empty());
  EXPECT_EQ(ok("audio_stop", turn_args(ann)), "null");
  EXPECT_EQ(audio_commands(), std::vector<AudioCmd>{audio_cmd::Stop{}});
  EXPECT_EQ(ok("complete_current", turn_args(ann)),
            R"x("Song completed. Next up: Bob (Round 1, Position 2)")x");
  EXPECT_EQ(refused("complete_current", turn_args(ann)), kChanged) << "ended already";
  EXPECT_EQ(refused("audio_stop", turn_args(ann)), kChanged);
  EXPECT_TRUE(audio_commands().empty());
  EXPECT_EQ(state_->session->lock()->performed_log.entries.size(), 1U);

  // The forms without the names.
  const std::string bob_on_stage = ok("start_playing", R"({"betweenTurns":false})");
  EXPECT_EQ(ok("start_playing"), bob_on_stage) << "Bob's song starts over";
  EXPECT_EQ(audio_commands().size(), 2U);
  EXPECT_EQ(ok("audio_stop"), "null");
  EXPECT_EQ(ok("complete_current"), R"x("Song completed. Next up: Cy (Round 1, Position 3)")x");
  EXPECT_EQ(refused("complete_current"), "no singer is currently playing");
}

std::string decided(std::string_view turn_key, const std::string& turn, std::string_view playback) {
  std::string args = "{";
  if (turn_key == "requestId") {
    args += R"("requestId":)" + json_string(turn) + ",";
  } else if (turn_key == "betweenTurns") {
    args += R"("betweenTurns":true,)";
  }
  return args + R"("playback":)" + json_string(playback) + "}";
}

// Every command that changes the show or its playback may say the turn and the playback it was
// decided on; while Ann's song plays, a call decided on anything else is refused with one text
// for a turn that is gone (checked first) and one for a playback that is gone, and changes
// nothing: no window ends, stops or starts anything on a stage it did not see.
TEST_F(TurnCommandsTest, ACallDecidedOnAStateThatIsGoneIsRefusedAndChangesNothing) {
  struct Case {
    std::string_view command;
    std::string_view turn_key; // "requestId", "betweenTurns" or none
    std::string_view turn;     // "Ann" or "Bob": whose request
    std::string_view playback;
    std::string_view error;
  };
  const std::string kPlaybackChanged = "The playback on stage has changed";
  const Case cases[] = {
      // Decided on her song being over: its turn has just begun, and the song plays.
      {"complete_current", "requestId", "Ann", "stopped", kPlaybackChanged},
      {"complete_current", "requestId", "Ann", "finished", kPlaybackChanged},
      {"audio_stop", "requestId", "Ann", "stopped", kPlaybackChanged},
      {"audio_pause", "requestId", "Ann", "paused", kPlaybackChanged},
      {"audio_resume", "requestId", "Ann", "paused", kPlaybackChanged},
      {"start_playing", "", "", "stopped", kPlaybackChanged},
      // Decided on another turn, or on nobody on stage.
      {"complete_current", "requestId", "Bob", "playing", kChanged},
      {"audio_stop", "requestId", "Bob", "stopped", kChanged},
      {"audio_pause", "requestId", "Bob", "playing", kChanged},
      {"audio_pause", "betweenTurns", "", "playing", kChanged},
      {"audio_resume", "betweenTurns", "", "paused", kChanged},
      {"audio_stop", "betweenTurns", "", "playing", kChanged},
      {"start_playing", "betweenTurns", "", "playing", kChanged},
  };
  for (const char* name : {"Ann", "Bob"}) {
    add_singer(name);
    request_file(name, std::string(name) + " Song");
  }
  const std::map<std::string_view, std::string> ids{{"Ann", request_of("Ann")},
                                                    {"Bob", request_of("Bob")}};
  ok("start_playing", kBetweenTurns);
  (void)audio_commands();
  for (const Case& c : cases) {
    const std::string args = decided(c.turn_key, c.turn.empty() ? "" : ids.at(c.turn), c.playback);
    EXPECT_EQ(refused(c.command, args), c.error) << c.command << " " << args;
    EXPECT_TRUE(audio_commands().empty()) << c.command << " " << args;
    EXPECT_EQ(stage_playback(), "playing") << c.command << " " << args;
  }
  EXPECT_NE(ok("get_now_playing").find(ids.at("Ann")), std::string::npos) << "Ann sings on";
  EXPECT_TRUE(state_->session->lock()->performed_log.entries.empty());

  // Decided on what the stage is: each acts.
  EXPECT_EQ(ok("audio_pause", decided("requestId", ids.at("Ann"), "playing")), "null");
  EXPECT_EQ(ok("audio_resume", decided("requestId", ids.at("Ann"), "paused")), "null");
  EXPECT_EQ(ok("audio_stop", decided("requestId", ids.at("Ann"), "playing")), "null");
  EXPECT_EQ(ok("complete_current", decided("requestId", ids.at("Ann"), "stopped")),
            R"x("Song completed. Next up: Bob (Round 1, Position 2)")x");
  EXPECT_NE(ok("start_playing", decided("betweenTurns", "", "stopped")).find(ids.at("Bob")),
            std::string::npos);
  EXPECT_EQ(audio_commands().size(), 4U) << "pause, resume, stop, Bob's song";
}

// What a window sends for a press, decided on the turn it saw on stage.
enum class Press {
  Play, // ends the turn it saw (its song is over), then starts the next between turns
  Stop, // stops the song of the turn it saw, then ends that turn
};

struct RaceCase {
  std::string_view name;
  bool on_stage;         // a turn is on stage when the windows decide
  bool auto_advanced;    // the audio thread ended it first, as its song ended
  Press first;           // decided on the turn on stage (none after an auto-advance)
  Press second;          // decided on the turn on stage, seen before any of this
  int turns_started_min; // how many turns the two start between them
  int turns_started_max;
};

class TurnRaceTest : public TurnCommandsTest {
protected:
  TurnRaceTest() {
    add_singer("Ann");
    add_singer("Bob");
  }

  // Answers false when the host refused the call as decided on a turn no longer on stage.
  bool advance(std::string_view command, const std::string& args) {
    const Answer answer = call(command, args);
    if (!answer) {
      EXPECT_EQ(answer.error(), kChanged) << command << " " << args;
    }
    return answer.has_value();
  }

  // One window's press decided on the turn `seen` (empty: none); false when it was refused.
  bool press(Press kind, const std::string& seen) {
    if (kind == Press::Stop) {
      return advance("audio_stop", turn_args(seen)) && advance("complete_current", turn_args(seen));
    }
    return (seen.empty() || advance("complete_current", turn_args(seen))) &&
           advance("start_playing", kBetweenTurns);
  }

  // The two presses at once, from two threads released together; answers how many were
  // refused.
  int race(Press first, const std::string& first_seen, Press second,
           const std::string& second_seen) {
    std::latch go(2);
    std::atomic<int> refusals = 0;
    const auto run = [&](Press kind, const std::string& seen) {
      go.arrive_and_wait();
      if (!press(kind, seen)) {
        ++refusals;
      }
    };
    std::thread a(run, first, std::cref(first_seen));
    std::thread b(run, second, std::cref(second_seen));
    a.join();
    b.join();
    return refusals.load();
  }

  std::string on_stage_id() {
    auto session = state_->session->lock();
    const rotation::Request* playing = session->is_playing ? session->playing_request() : nullptr;
    return playing == nullptr ? std::string() : playing->id.to_string();
  }

  std::map<std::string, rotation::RequestStatus> statuses() {
    std::map<std::string, rotation::RequestStatus> all;
    for (const auto& [id, request] : state_->session->lock()->requests) {
      all.emplace(id.to_string(), request.status);
    }
    return all;
  }
};

// Two windows press at the same moment, each on what it saw, many times over: the show advances
// once. The turn each decided on is ended once, at most one turn starts, its song is queued once
// and never stopped after it, and the other press is refused.
TEST_F(TurnRaceTest, TwoWindowsPressingAtOnceAdvanceTheShowOnce) {
  constexpr int kRuns = 100;
  const RaceCase cases[] = {
      {"two Plays after the song ended", true, false, Press::Play, Press::Play, 1, 1},
      {"two Plays between turns", false, false, Press::Play, Press::Play, 1, 1},
      {"two Stops", true, false, Press::Stop, Press::Stop, 0, 0},
      {"a Stop and a Play", true, false, Press::Stop, Press::Play, 0, 1},
      {"the start after an auto-advance and a Play on the ended turn", true, true, Press::Play,
       Press::Play, 1, 1},
  };
  // Each run ends one turn or starts one: Ann and Bob take turns.
  for (int i = 0; i < kRuns * static_cast<int>(std::size(cases)) / 2 + 2; ++i) {
    request_file("Ann", "Ann Song");
    request_file("Bob", "Bob Song");
  }
  for (const RaceCase& c : cases) {
    for (int run = 0; run < kRuns; ++run) {
      const bool was_on_stage = !on_stage_id().empty();
      if (c.on_stage && !was_on_stage) {
        ok("start_playing");
      } else if (!c.on_stage && was_on_stage) {
        ok("complete_current");
      }
      (void)audio_commands();
      const std::string seen = on_stage_id();
      std::string first_seen = seen;
      if (c.auto_advanced) {
        ASSERT_TRUE(rotation::complete_current(*state_->session->lock()));
        first_seen.clear();
      }
      const auto before = statuses();
      const std::size_t performed = state_->session->lock()->performed_log.entries.size();

      const int refusals = race(c.first, first_seen, c.second, seen);

      const std::string trace = fmt::format("{}, run {}", c.name, run);
      EXPECT_EQ(refusals, 1) << trace;
      EXPECT_EQ(state_->session->lock()->performed_log.entries.size(),
                performed + (c.on_stage && !c.auto_advanced ? 1 : 0))
          << trace;
      const auto after = statuses();
      if (!seen.empty()) {
        EXPECT_EQ(after.at(seen), rotation::RequestStatus::Completed) << trace;
      }
      std::vector<std::string> started;
      for (const auto& [id, status] : after) {
        if (id != seen && status != before.at(id)) {
          EXPECT_EQ(before.at(id), rotation::RequestStatus::Queued) << trace;
          EXPECT_EQ(status, rotation::RequestStatus::Playing) << trace;
          started.push_back(id);
        }
      }
      EXPECT_GE(static_cast<int>(started.size()), c.turns_started_min) << trace;
      EXPECT_LE(static_cast<int>(started.size()), c.turns_started_max) << trace;
      EXPECT_EQ(on_stage_id(), started.empty() ? std::string() : started.front()) << trace;
      const std::vector<AudioCmd> queued = audio_commands();
      const auto plays = std::ranges::count_if(queued, [](const AudioCmd& cmd) {
        return std::holds_alternative<audio_cmd::PlayFile>(cmd);
      });
      EXPECT_EQ(plays, static_cast<long>(started.size())) << trace << ": each song queued once";
      if (!started.empty()) {
        EXPECT_TRUE(std::holds_alternative<audio_cmd::PlayFile>(queued.back()))
            << trace << ": nothing stops the started song";
      }
      if (::testing::Test::HasFailure()) {
        return;
      }
    }
  }
}

TEST_F(TurnCommandsTest, GroupTurnsJoinTheirNamesWithPlus) {
  add_singer("Ann");
  add_singer("Bob");
  {
    auto session = state_->session->lock();
    std::vector<rotation::SingerId> ids;
    for (const char* name : {"Ann", "Bob"}) {
      ids.push_back(session->singers.find_by_name(name).front());
    }
    const rotation::RequestId request;
    auto group =
        rotation::Request::new_group(request, ids, {"Ann", "Bob"}, {}, rotation::SongId{}, true);
    session->requests.insert_or_assign(request, group);
    session->rotation.rounds.push_back(rotation::Round{1, {}});
    session->rotation.rounds[0].append(request, ids);
    session->requests.at(request).round = 1;
    session->requests.at(request).position = 0;
  }
  attach_relay_client();
  EXPECT_EQ(ok("start_playing"), R"({"singer_names":["Ann","Bob"],"song_title":"",)"
                                 R"("song_artist":"","round":1,"position":0,"is_group":true,)"
                                 R"("has_file":false)" +
                                     of_request(request_of("Ann")));
  EXPECT_EQ(
      relay_messages().front(),
      R"({"type":"song_playing","singer_name":"Ann + Bob","song_title":"Unknown","round":1})");
}

} // namespace
} // namespace corvella::host::testing
