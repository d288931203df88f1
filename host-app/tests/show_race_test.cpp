// Windows pressing Play, Pause and Stop at once, each on the stage it last saw, against each
// other and against the audio thread ending the song, over the real audio loop and a fake
// player: however they interleave, nobody is skipped, nobody sings twice, no turn that has just
// begun is ended, and nothing stays paused with nobody on stage.
#include "corvella/host/audio/audio_thread.h"
#include "corvella/host/state/stage.h"
#include "corvella/host/state/turn_on_stage.h"
#include "corvella/rotation/engine/advance.h"
#include "fakes/fake_audio_player.h"
#include "host_fixture.h"

#include <algorithm>
#include <atomic>
#include <fmt/format.h>
#include <latch>
#include <map>
#include <thread>

namespace corvella::host::testing {
namespace {

using audio::PlaybackState;

// How the stage stands when the windows decide.
enum class Scene {
  Playing,  // the turn's song plays
  Paused,   // it is paused
  Finished, // it ended by itself and, auto-advance being off, the turn is still on stage
  Ending,   // it has just run out, unseen yet by the audio thread, which will advance the show
};

// What a window decides on.
enum class Seen {
  Stage,          // the turn and the playback on stage
  NextWithTheEnd, // the next turn on stage (its rotation is fresh) and the song ended (its
                  // status poll is not)
};

enum class Press { Play, Stop };

struct Window {
  Press press;
  Seen seen = Seen::Stage;
};

struct RaceCase {
  std::string_view name;
  Scene scene;
  std::vector<Window> windows;
  int refusals_min;
  int refusals_max;
  friend void PrintTo(const RaceCase& c, std::ostream* os) { *os << c.name; }
};

class ShowRaceTest : public HostFixture, public ::testing::WithParamInterface<RaceCase> {
protected:
  ShowRaceTest()
      : script_(std::make_shared<FakePlayerScript>()),
        loop_(
            std::make_unique<FakeAudioPlayer>(script_), take_audio_receiver(),
            AudioThreadCells::of(state_->audio), state_->session, [](std::string_view) {},
            &events_) {
    set_library_folder(temp_.path() / "lib");
    script_->songs[make_file("lib/Song.mp3").string()] = fake_song();
    add_singer("Ann");
    add_singer("Bob");
  }

  void request_songs(int count) {
    for (int i = 0; i < count; ++i) {
      for (const char* singer : {"Ann", "Bob"}) {
        ok("add_song_request", fmt::format(R"({{"singerName":"{}","songFilepath":"Song.mp3",)"
                                           R"("songTitle":"Song","songArtist":"A"}})",
                                           singer));
      }
    }
  }

  // The audio thread applies what is queued, then looks at the player once.
  void drain() {
    while (loop_.run_once()) {
    }
  }

  std::string on_stage_id() {
    auto session = state_->session->lock();
    const rotation::Request* on_stage = turn_on_stage(*session);
    return on_stage == nullptr ? std::string() : on_stage->id.to_string();
  }
  // The turn that starts once the one on stage has ended.
  std::string next_up_id() {
    rotation::Session session = *state_->session->lock();
    if (turn_on_stage(session) != nullptr) {
      EXPECT_TRUE(rotation::complete_current(session));
    }
    auto next = rotation::get_next_up(session);
    return next ? next->request_id.to_string() : std::string();
  }
  StagePlayback stage() { return state_->audio.stage->lock()->playback; }
  PlaybackState player_state() { return *state_->audio.state->lock(); }

  // A new turn on stage, standing as `scene` says.
  void set_scene(Scene scene) {
    script_->ran_out = false;
    loop_.apply(audio_cmd::SetAutoAdvance{scene == Scene::Ending});
    if (stage() != StagePlayback::Stopped) {
      ok("audio_stop");
    }
    if (!on_stage_id().empty()) {
      ok("complete_current");
    }
    ok("start_playing");
    drain();
    switch (scene) {
    case Scene::Playing:
      break;
    case Scene::Paused:
      ok("audio_pause");
      drain();
      break;
    case Scene::Finished:
      script_->ran_out = true;
      drain();
      break;
    case Scene::Ending:
      script_->ran_out = true;
      break;
    }
  }

  // The calls of one window's press, as the page sends them, decided on `turn` (empty: nobody)
  // and `playback`; answers false when the host refused one as decided on a stage that is gone.
  bool press(Press kind, const std::string& turn, StagePlayback playback) {
    const auto decided = [&](StagePlayback seen_playback) {
      const std::string on = turn.empty() ? std::string(R"("betweenTurns":true)")
                                          : R"("requestId":)" + json_string(turn);
      return fmt::format(R"({{{},"playback":{}}})", on, support::json::to_json(seen_playback));
    };
    const auto send = [&](std::string_view command, const std::string& args) {
      const Answer answer = call(command, args);
      if (!answer) {
        EXPECT_TRUE(answer.error() == kTurnChanged || answer.error() == kPlaybackChanged)
            << command << " " << args << ": " << answer.error();
      }
      return answer.has_value();
    };
    if (kind == Press::Stop) {
      return send("audio_stop", decided(playback)) &&
             send("complete_current", decided(StagePlayback::Stopped));
    }
    if (playback == StagePlayback::Playing) {
      return send("audio_pause", decided(playback));
    }
    if (playback == StagePlayback::Paused) {
      return send("audio_resume", decided(playback));
    }
    if (!turn.empty() && !send("complete_current", decided(playback))) {
      return false;
    }
    const std::string between =
        fmt::format(R"({{"betweenTurns":true,"playback":{}}})", support::json::to_json(playback));
    return send("start_playing", between);
  }

  // The windows' presses, each from its own thread, released together with the audio thread,
  // which runs until they are answered and then applies what is left. Answers how many presses
  // were refused.
  int race(const std::vector<Window>& windows) {
    const std::string turn = on_stage_id();
    const std::string next = next_up_id();
    const StagePlayback playback = stage();
    std::latch go(static_cast<std::ptrdiff_t>(windows.size()) + 1);
    std::atomic<bool> answered = false;
    std::atomic<int> refusals = 0;
    std::thread audio([&] {
      go.arrive_and_wait();
      while (!answered.load()) {
        (void)loop_.run_once();
      }
    });
    std::vector<std::thread> pressing;
    for (const Window& window : windows) {
      pressing.emplace_back([&, window] {
        go.arrive_and_wait();
        const bool fresh = window.seen == Seen::Stage;
        if (!press(window.press, fresh ? turn : next, fresh ? playback : StagePlayback::Finished)) {
          ++refusals;
        }
      });
    }
    for (std::thread& t : pressing) {
      t.join();
    }
    answered = true;
    audio.join();
    drain();
    return refusals.load();
  }

  std::map<std::string, rotation::RequestStatus> statuses() {
    std::map<std::string, rotation::RequestStatus> all;
    for (const auto& [id, request] : state_->session->lock()->requests) {
      all.emplace(id.to_string(), request.status);
    }
    return all;
  }

  std::shared_ptr<FakePlayerScript> script_;
  AudioLoop loop_;
};

// Many times over, the windows press at once, each on what it saw: whichever comes first acts
// and the others are refused, or act on what it left, and the show is whole.
TEST_P(ShowRaceTest, PressesDecidedOnTheSameStageLeaveTheShowWhole) {
  constexpr int kRuns = 60;
  const RaceCase& c = GetParam();
  for (int run = 0; run < kRuns; ++run) {
    request_songs(1); // each run starts at most two turns: Ann and Bob take turns
    set_scene(c.scene);
    const std::string seen = on_stage_id();
    const std::string next = next_up_id();
    const auto before = statuses();
    const std::size_t performed = state_->session->lock()->performed_log.entries.size();
    script_->calls.clear();

    const int refusals = race(c.windows);

    const std::string trace = fmt::format("run {}", run);
    EXPECT_GE(refusals, c.refusals_min) << trace;
    EXPECT_LE(refusals, c.refusals_max) << trace;
    // Nobody skipped: only the turn seen on stage ends, only the next one starts.
    const auto after = statuses();
    std::vector<std::string> started;
    for (const auto& [id, status] : after) {
      if (status == before.at(id)) {
        continue;
      }
      if (id == seen) {
        EXPECT_EQ(status, rotation::RequestStatus::Completed) << trace << ": sung, not skipped";
      } else {
        EXPECT_EQ(id, next) << trace << ": only the next turn starts";
        EXPECT_EQ(status, rotation::RequestStatus::Playing) << trace;
        started.push_back(id);
      }
    }
    // Nobody sings twice: one performance at most, one song for each turn started.
    const bool ended = after.at(seen) != rotation::RequestStatus::Playing;
    EXPECT_EQ(state_->session->lock()->performed_log.entries.size(), performed + (ended ? 1 : 0))
        << trace;
    const auto plays = std::ranges::count_if(
        script_->calls, [](const std::string& call) { return call.starts_with("play "); });
    EXPECT_EQ(plays, static_cast<long>(started.size())) << trace;
    // No turn that has just begun is ended or stopped: its song plays.
    if (!started.empty()) {
      EXPECT_EQ(on_stage_id(), started.front()) << trace;
      EXPECT_EQ(stage(), StagePlayback::Playing) << trace;
      EXPECT_TRUE(script_->calls.back().starts_with("play ")) << trace << ": nothing after it";
    }
    // Nothing is paused with nobody on stage, and the stage is what the player does.
    const PlaybackState player = player_state();
    if (stage() == StagePlayback::Paused || player == PlaybackState::Paused) {
      EXPECT_FALSE(on_stage_id().empty()) << trace << ": paused with nobody on stage";
    }
    EXPECT_EQ(stage() == StagePlayback::Playing, player == PlaybackState::Playing) << trace;
    if (stage() == StagePlayback::Paused) {
      EXPECT_EQ(player, PlaybackState::Paused) << trace;
    }
    if (::testing::Test::HasFailure()) {
      return;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShowRaceTest,
    ::testing::Values(
        RaceCase{"two_plays_after_the_song_ended",
                 Scene::Finished,
                 {{Press::Play}, {Press::Play}},
                 1,
                 1},
        RaceCase{"a_play_on_the_next_turn_with_the_old_end_and_the_play_that_starts_it",
                 Scene::Finished,
                 {{Press::Play}, {Press::Play, Seen::NextWithTheEnd}},
                 1,
                 1},
        RaceCase{"a_play_and_a_stop_after_the_song_ended",
                 Scene::Finished,
                 {{Press::Play}, {Press::Stop}},
                 1,
                 1},
        RaceCase{"two_pauses", Scene::Playing, {{Press::Play}, {Press::Play}}, 1, 1},
        RaceCase{"a_stop_and_a_pause", Scene::Playing, {{Press::Stop}, {Press::Play}}, 1, 1},
        RaceCase{"a_stop_and_a_resume", Scene::Paused, {{Press::Stop}, {Press::Play}}, 1, 1},
        RaceCase{"the_end_and_a_pause", Scene::Ending, {{Press::Play}}, 0, 1},
        RaceCase{"the_end_and_a_stop", Scene::Ending, {{Press::Stop}}, 0, 1},
        RaceCase{
            "the_end_a_stop_and_a_pause", Scene::Ending, {{Press::Stop}, {Press::Play}}, 1, 2}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace corvella::host::testing
