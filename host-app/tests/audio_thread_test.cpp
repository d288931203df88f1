/*
 * Tests the audio loop and the thread that runs it, mostly over a fake player whose shared script
 * lists the songs it can open, sets the position it reports, whether the song has run out and
 * whether seeks fail, and records each call made on it. The loop is driven by hand: apply hands it
 * one command, queue_.first queues commands that run_once drains, and idle_pass stands for the
 * thread's periodic check of the player. Dispatcher commands (ok, call, refused) act on the
 * session and queue audio commands that apply_queued passes to the loop. Results are read back
 * from the shared audio cells, the stage's playback, the log lines, the emitted events and the
 * fake's call list. AudioThreadTest instead runs the real thread body against the fixture's own
 * channel and polls the cells with a ten-second deadline.
 */
#include "corvella/host/audio/audio_thread.h"

#include "cdg_song.h"
#include "corvella/host/state/turn_on_stage.h"
#include "fakes/fake_audio_player.h"
#include "host_fixture.h"

#include <chrono>
#include <fmt/format.h>
#include <mutex>
#include <thread>

namespace corvella::host::testing {
namespace {

using audio::PlaybackState;

// The loop over a fake player, driven pass by pass by the test, over the fixture's cells and
// show. Its queue is its own; the dispatcher's queue is not read.
class AudioLoopTest : public HostFixture {
protected:
  // Members are initialised in declaration order, so script_ and queue_ exist before loop_ takes
  // the fake player over script_ and the queue's receiver. After the receiver is moved out, queue_
  // holds only the sender the tests queue on. Lines go to lines_ and events to events_, which the
  // tests then compare or count.
  AudioLoopTest()
      : script_(std::make_shared<FakePlayerScript>()), queue_(make_audio_queue()),
        loop_(
            std::make_unique<FakeAudioPlayer>(script_), std::move(queue_.second),
            AudioThreadCells::of(state_->audio), state_->session,
            [this](std::string_view line) { lines_.emplace_back(line); }, &events_) {
    // The fake knows each song by the exact path it is asked to open; karaoke.mp3 carries the
    // graphics whose duration the tests expect to read as 2.0, and plain.mp3 has none.
    script_->songs["karaoke.mp3"] = fake_song(red_then_blue_cdg());
    script_->songs["plain.mp3"] = fake_song();
    // Ten bytes give the decoder less than a packet, so a play of this song is expected to end up
    // with no graphics at all.
    script_->songs["short-cdg.mp3"] = fake_song(std::vector<std::uint8_t>(10, 9));
  }

  // Ann's turn is the one being sung (a request without a file: nothing is queued).
  void start_turn() {
    add_singer("Ann");
    ok("submit_request", R"({"singerName":"Ann","songName":"Song"})");
    ok("start_playing");
    // The count is taken after the setup so that a test compares only the events that follow, such
    // as the single rotation-changed that a completed turn emits.
    events_before_ = events_.events().size();
  }

  std::size_t events_before_ = 0; // what the commands of `start_turn` emitted

  // The singer's request of a song in the library, which plays in the fake player.
  void request_song(std::string_view singer) {
    // The file is made under lib/ and the fake is keyed by its full path, while the request names
    // it relative to the library folder; the callers set that folder to temp/lib so the two agree.
    const std::string file = fmt::format("{} - Song.mp3", singer);
    script_->songs[make_file("lib/" + file).string()] = fake_song();
    ok("add_song_request", fmt::format(R"({{"singerName":{},"songFilepath":{},)"
                                       R"("songTitle":"Song","songArtist":"A"}})",
                                       json_string(singer), json_string(file)));
  }

  // The first singer of the turn on stage, or none.
  std::optional<std::string> singer_on_stage() {
    // The lock stays held while the id is copied, because on_stage points into the locked session
    // and must not be read after the guard goes.
    auto session = state_->session->lock();
    const rotation::Request* on_stage = turn_on_stage(*session);
    if (on_stage == nullptr) {
      return std::nullopt;
    }
    // Only the first of the request's singer ids is returned, which tests compare with the id
    // add_singer gave.
    return on_stage->singer_ids.front().to_string();
  }

  // Applies what the commands have queued, as the audio thread would.
  void apply_queued() {
    // The dispatcher's queue is separate from the loop's own receiver, so nothing it queues
    // reaches loop_ until this drains it and applies each command in the order it was queued.
    for (const AudioCmd& cmd : audio_commands()) {
      loop_.apply(cmd);
    }
  }
  // The playback is copied out while the temporary guard holds the lock, so no lock is still held
  // when the test compares the value.
  StagePlayback stage() { return state_->audio.stage->lock()->playback; }

  // Plays `path` as "audio_play_file" queues it, the stage's next song: the loop applies the
  // command that the dispatcher queued.
  void play_decided(std::string_view path) {
    ok("audio_play_file", "{\"filePath\":" + json_string(path) + "}");
    apply_queued();
  }

  PlaybackState state() { return *state_->audio.state->lock(); }
  double cdg_duration() { return *state_->audio.cdg_duration->lock(); }
  bool has_decoder() { return state_->audio.cdg_decoder->lock()->has_value(); }
  // The optional decoder is dereferenced without a check, so this is only called after a play that
  // set one up.
  std::size_t decoder_position() { return (*state_->audio.cdg_decoder->lock())->position(); }
  // Flags are atomics, so this reads them without taking any lock.
  bool flag(const Flag& f) { return f->load(); }
  std::optional<std::string> play_error() { return *state_->audio.play_error->lock(); }

  std::shared_ptr<FakePlayerScript> script_;
  // first is the sender tests queue commands on; second was moved into loop_ by the constructor
  // and is left empty.
  std::pair<AudioCmdSender, AudioCmdReceiver> queue_;
  std::vector<std::string> lines_;
  // Declared last so that the script, the receiver and lines_ it uses are all built before it.
  AudioLoop loop_;
};

// Each run_once with a command waiting applies exactly that command and returns true without an
// idle pass, so the position cell stays 0.0 although the fake already reports 3.0.
TEST_F(AudioLoopTest, WaitingCommandsAreAppliedBackToBackBeforeTheIdlePass) {
  loop_.apply(audio_cmd::PlayFile{"plain.mp3"});
  script_->position = 3.0;
  const AudioCmd sent[] = {audio_cmd::SetVolume{1.5F}, audio_cmd::Pause{}, audio_cmd::Resume{},
                           audio_cmd::SetAutoAdvance{false}};
  for (const AudioCmd& cmd : sent) {
    ASSERT_TRUE(queue_.first.send(cmd));
  }
  for (std::size_t i = 0; i < std::size(sent); ++i) {
    EXPECT_TRUE(loop_.run_once()) << "command " << i;
    EXPECT_EQ(*state_->audio.position->lock(), 0.0) << "no idle pass yet";
  }
  // Only the fifth call, with the queue empty, runs the idle pass that publishes 3.0, and it
  // returns false to say no command was applied.
  EXPECT_FALSE(loop_.run_once());
  EXPECT_EQ(*state_->audio.position->lock(), 3.0);
  // SetAutoAdvance makes no call on the player; it only clears the flag checked next.
  EXPECT_EQ(script_->calls,
            (std::vector<std::string>{"play plain.mp3", "volume 1.5", "pause", "resume"}));
  EXPECT_FALSE(flag(state_->audio.auto_advance));
  EXPECT_EQ(*state_->audio.volume->lock(), 1.5F) << "the cell keeps the value as sent";
  // Pause followed by Resume leaves the song playing and not finished.
  EXPECT_EQ(state(), PlaybackState::Playing);
  EXPECT_FALSE(flag(state_->audio.is_finished));
}

// One end-of-song scenario: whether auto-advance is on, whether a turn is being sung, and the
// lines and completion the end should produce.
struct EndOfSongCase {
  std::string_view name;
  bool auto_advance;
  bool turn_playing;
  std::vector<std::string> lines;
  bool completed;
  // PrintTo lets gtest show a failing parameter by its case name instead of as raw bytes.
  friend void PrintTo(const EndOfSongCase& c, std::ostream* os) { *os << c.name; }
};

class AudioEndOfSongTest : public AudioLoopTest,
                           public ::testing::WithParamInterface<EndOfSongCase> {};

TEST_P(AudioEndOfSongTest, ASongThatEndsByItselfIsHandledOnce) {
  const EndOfSongCase& c = GetParam();
  if (c.turn_playing) {
    start_turn();
  }
  loop_.apply(audio_cmd::SetAutoAdvance{c.auto_advance});
  play_decided("karaoke.mp3");
  // A late position alone is not an end: while the fake has not run out, the idle pass keeps the
  // state Playing and writes nothing.
  script_->position = 180.0;
  loop_.idle_pass();
  EXPECT_EQ(state(), PlaybackState::Playing) << "still playing";
  EXPECT_TRUE(lines_.empty());

  // The end is seen only once the fake reports ran_out; that idle pass sets Stopped, is_finished
  // and the stage's Finished, and with auto-advance on tries to complete the turn.
  script_->ran_out = true;
  script_->position = 200.0;
  loop_.idle_pass();
  EXPECT_EQ(state(), PlaybackState::Stopped);
  EXPECT_TRUE(flag(state_->audio.is_finished));
  EXPECT_EQ(stage(), StagePlayback::Finished);
  EXPECT_EQ(lines_, c.lines);
  EXPECT_EQ(flag(state_->audio.song_completed), c.completed);
  // Only a completed turn emits an event, exactly one; a failed or disabled auto-advance emits
  // none.
  EXPECT_EQ(events_.events().size() - events_before_, c.completed ? 1U : 0U);
  if (c.completed) {
    EXPECT_EQ(events_.events().back(), (RecordedEvent{"rotation-changed", "null"}))
        << "every window fetches the rotation again";
  }

  // A second idle pass after the end writes no further line, yet still publishes the fake's 200.5,
  // and makes no call on the player beyond the first play.
  script_->position = 200.5;
  loop_.idle_pass();
  EXPECT_EQ(lines_, c.lines) << "an ended song is handled once";
  EXPECT_EQ(*state_->audio.position->lock(), 200.5) << "the clock runs on until the next play";
  EXPECT_EQ(script_->calls, (std::vector<std::string>{"play karaoke.mp3"}))
      << "the player is not stopped";
  if (c.turn_playing) {
    // complete_current fails only when there is no turn left to complete, so it fails exactly in
    // the case where auto-advance already completed the turn.
    const Answer again = call("complete_current");
    EXPECT_EQ(again.has_value(), !c.completed) << "the turn was completed once, or still plays";
  }
}

// With no turn to complete the attempt is logged as a failure, and with auto-advance off nothing
// is logged; the last lambda names each instance after its case.
INSTANTIATE_TEST_SUITE_P(
    Cases, AudioEndOfSongTest,
    ::testing::Values(EndOfSongCase{"completes_the_turn",
                                    true,
                                    true,
                                    {"Auto-advance: song completed, rotation advanced"},
                                    true},
                      EndOfSongCase{"no_turn_to_complete",
                                    true,
                                    false,
                                    {"Auto-advance failed: no singer is currently playing"},
                                    false},
                      EndOfSongCase{"auto_advance_off", false, true, {}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A song queued for a turn completes that turn only while it is still on stage. A Play (or a
// Stop) decided as the song ended has already moved the show on, and whichever turn is on stage
// now is left to be sung.
enum class Meanwhile { Nothing, TurnEnded, NextTurnStarted };

// One scenario of a turn's song ending after the host may have moved the show on.
struct TurnSongEndCase {
  std::string_view name;
  Meanwhile meanwhile; // what the host did between the song's end and the idle pass seeing it
  std::vector<std::string> lines;
  // Whether the song's end completed Ann's turn.
  bool completed;
  friend void PrintTo(const TurnSongEndCase& c, std::ostream* os) { *os << c.name; }
};

class TurnSongEndTest : public AudioLoopTest,
                        public ::testing::WithParamInterface<TurnSongEndCase> {};

// Ann and Bob each have a library song, so start_playing queues the song of the turn it starts.
TEST_P(TurnSongEndTest, ASongEndCompletesOnlyTheTurnItWasQueuedFor) {
  const TurnSongEndCase& c = GetParam();
  set_library_folder(temp_.path() / "lib");
  const std::string ann = add_singer("Ann");
  const std::string bob = add_singer("Bob");
  request_song("Ann");
  request_song("Bob");
  ok("start_playing");
  apply_queued(); // Ann's song, queued for her turn
  ASSERT_EQ(singer_on_stage(), ann);
  // complete_current ends Ann's turn here, before the loop sees her song end; a second
  // start_playing then puts Bob on stage and queues his song without applying it.
  if (c.meanwhile != Meanwhile::Nothing) {
    ok("complete_current");
  }
  if (c.meanwhile == Meanwhile::NextTurnStarted) {
    ok("start_playing"); // Bob's song waits in the queue
  }
  const std::size_t events_before = events_.events().size();

  // Ann's song is still the one loaded when it runs out, so the idle pass must check that the turn
  // on stage is still the one the song was queued for.
  script_->ran_out = true;
  loop_.idle_pass();
  EXPECT_EQ(lines_, c.lines);
  EXPECT_EQ(flag(state_->audio.song_completed), c.completed);
  EXPECT_EQ(events_.events().size() - events_before, c.completed ? 1U : 0U);
  // Ann's turn reaches the performed log once in every case, either through auto-advance or
  // through complete_current, never through both.
  EXPECT_EQ(state_->session->lock()->performed_log.entries.size(), 1U) << "Ann's turn, once";
  EXPECT_EQ(singer_on_stage(),
            c.meanwhile == Meanwhile::NextTurnStarted ? std::optional(bob) : std::nullopt);

  // Applying Bob's queued song only now gives a song queued for the turn that is on stage, so its
  // own end completes his turn.
  if (c.meanwhile == Meanwhile::NextTurnStarted) {
    apply_queued();
    EXPECT_EQ(state(), PlaybackState::Playing) << "Bob's song plays for his turn";
    script_->ran_out = true;
    loop_.idle_pass();
    EXPECT_EQ(singer_on_stage(), std::nullopt) << "and its end completes his turn";
    EXPECT_EQ(lines_.back(), "Auto-advance: song completed, rotation advanced");
  }
}

// Both cases in which the host moved on give the same failure line, whether a new turn has started
// or not.
INSTANTIATE_TEST_SUITE_P(
    Cases, TurnSongEndTest,
    ::testing::Values(TurnSongEndCase{"still_on_stage",
                                      Meanwhile::Nothing,
                                      {"Auto-advance: song completed, rotation advanced"},
                                      true},
                      TurnSongEndCase{"turn_ended",
                                      Meanwhile::TurnEnded,
                                      {"Auto-advance failed: The turn on stage has changed"},
                                      false},
                      TurnSongEndCase{"next_turn_started",
                                      Meanwhile::NextTurnStarted,
                                      {"Auto-advance failed: The turn on stage has changed"},
                                      false}),
    [](const auto& info) { return std::string(info.param.name); });

// The stage's playback, which the commands set as they act, learns from the audio thread how a
// song ended; the show moves on only after a song that ended while it was playing as decided.
enum class Step {
  RunOut,      // the song has nothing left
  Idle,        // an idle pass
  Pause,       // "audio_pause", applied at once
  Resume,      // "audio_resume", applied at once
  Stop,        // "audio_stop", applied at once
  DecidePause, // "audio_pause", still queued
  DecideStop,  // "audio_stop", still queued
  DecideLater, // "audio_play_file" of another song, still queued
  Seek,        // "audio_seek", applied at once
  SeekFails,   // the player can no longer seek
};

// One scenario of how Ann's song ended, given as the steps taken before a final idle pass.
struct StageEndCase {
  std::string_view name;
  bool playable; // whether Ann's song plays at all
  std::vector<Step> steps;
  // The stage playback expected after the final idle pass.
  StagePlayback stage;
  std::vector<std::string> lines;
  bool completed; // Ann's turn was completed
  friend void PrintTo(const StageEndCase& c, std::ostream* os) { *os << c.name; }
};

class StageEndTest : public AudioLoopTest, public ::testing::WithParamInterface<StageEndCase> {};

TEST_P(StageEndTest, TheStageLearnsHowTheSongEnded) {
  const StageEndCase& c = GetParam();
  set_library_folder(temp_.path() / "lib");
  const std::string ann = add_singer("Ann");
  request_song("Ann");
  // Emptying the fake's songs makes Ann's file unknown to it, so the Play that start_playing
  // queues fails.
  if (!c.playable) {
    script_->songs.clear();
  }
  ok("start_playing");
  apply_queued();
  // Steps run in order; RunOut, Idle and SeekFails only change the fake or run a pass, while the
  // others go through the dispatcher.
  for (const Step step : c.steps) {
    switch (step) {
    case Step::RunOut:
      script_->ran_out = true;
      break;
    case Step::Idle:
      loop_.idle_pass();
      break;
    case Step::Pause:
    case Step::DecidePause:
      ok("audio_pause");
      break;
    case Step::Resume:
      ok("audio_resume");
      break;
    case Step::Stop:
    case Step::DecideStop:
      ok("audio_stop");
      break;
    case Step::DecideLater:
      ok("audio_play_file", R"({"filePath":"plain.mp3"})");
      break;
    case Step::Seek:
      ok("audio_seek", R"({"position":5})");
      break;
    case Step::SeekFails:
      script_->seek_fails = true;
      break;
    }
    // The Decide steps skip apply_queued, so the final idle pass meets the run-out song after the
    // dispatcher has taken the command but before the loop has applied it.
    if (step != Step::DecidePause && step != Step::DecideStop && step != Step::DecideLater) {
      apply_queued();
    }
  }
  // This final pass is where the loop notices any end of song and settles the stage, the lines and
  // the turn.
  loop_.idle_pass();
  EXPECT_EQ(stage(), c.stage);
  EXPECT_EQ(lines_, c.lines);
  EXPECT_EQ(flag(state_->audio.song_completed), c.completed);
  EXPECT_EQ(singer_on_stage(), c.completed ? std::nullopt : std::optional(ann));
}

constexpr std::string_view kPlaybackChangedLine =
    "Auto-advance failed: The playback on stage has changed";

// Only ended_by_itself completes the turn; resuming with nothing left reaches Finished with no
// line and no completion, and each failed seek logs its error but leaves the stage as the earlier
// pause or stop set it.
INSTANTIATE_TEST_SUITE_P(
    Cases, StageEndTest,
    ::testing::Values(StageEndCase{"ended_by_itself",
                                   true,
                                   {Step::RunOut},
                                   StagePlayback::Finished,
                                   {"Auto-advance: song completed, rotation advanced"},
                                   true},
                      StageEndCase{"paused_as_it_ended",
                                   true,
                                   {Step::RunOut, Step::DecidePause},
                                   StagePlayback::Finished,
                                   {std::string(kPlaybackChangedLine)},
                                   false},
                      StageEndCase{"stopped_as_it_ended",
                                   true,
                                   {Step::RunOut, Step::DecideStop},
                                   StagePlayback::Stopped,
                                   {std::string(kPlaybackChangedLine)},
                                   false},
                      StageEndCase{"another_song_queued_as_it_ended",
                                   true,
                                   {Step::RunOut, Step::DecideLater},
                                   StagePlayback::Playing,
                                   {std::string(kPlaybackChangedLine)},
                                   false},
                      StageEndCase{"could_not_play",
                                   false,
                                   {},
                                   StagePlayback::Stopped,
                                   {"Play error: I/O error: No such file or directory"},
                                   false},
                      StageEndCase{"resumed_with_nothing_left",
                                   true,
                                   {Step::Pause, Step::RunOut, Step::Resume},
                                   StagePlayback::Finished,
                                   {},
                                   false},
                      StageEndCase{"seek_failed_while_paused",
                                   true,
                                   {Step::Pause, Step::SeekFails, Step::Seek},
                                   StagePlayback::Paused,
                                   {"Seek error: Playback error: Seek failed"},
                                   false},
                      StageEndCase{"seek_after_a_stop",
                                   true,
                                   {Step::Stop, Step::Seek},
                                   StagePlayback::Stopped,
                                   {"Seek error: Playback error: No current file to seek"},
                                   false}),
    [](const auto& info) { return std::string(info.param.name); });

// A break track belongs to the turn on stage when it was queued: its end completes that turn,
// and never a turn that started after it.
TEST_F(AudioLoopTest, ABreakTrackEndCompletesOnlyTheTurnItWasQueuedDuring) {
  for (const std::string_view name : {"one", "two"}) { // one break track for each case
    const std::string track = make_file(fmt::format("music/{}.mp3", name)).string();
    script_->songs[track] = fake_song();
    ok("add_break_track", "{\"track\":{\"filepath\":" + json_string(track) +
                              R"(,"title":"T","artist":"A","format":"mp3"}})");
  }
  add_singer("Ann");
  const std::string bob = add_singer("Bob");
  ok("submit_request", R"({"singerName":"Ann","songName":"x"})");
  ok("submit_request", R"({"singerName":"Bob","songName":"x"})");
  // One case for each break track: whether it is queued while Ann's turn is on stage, and the line
  // its end should produce.
  const struct {
    std::string_view name;
    bool queued_during_turn;
    std::vector<std::string> lines;
  } cases[] = {
      {"queued during Ann's turn", true, {"Auto-advance: song completed, rotation advanced"}},
      {"queued between turns", false, {"Auto-advance failed: The turn on stage has changed"}},
  };
  // The cases share one session, loop and fake, and run in order; lines_ is cleared so each case
  // checks only its own lines.
  for (const auto& c : cases) {
    lines_.clear();
    // The first case starts Ann's turn before queuing a break track; the second runs after the
    // first completed Ann's turn, so its track is queued with no turn on stage and Bob's turn
    // starts after it.
    if (c.queued_during_turn) {
      ok("start_playing");
    }
    ok("play_break_track");
    if (!c.queued_during_turn) {
      ok("start_playing"); // Bob's turn, without a song of its own
    }
    apply_queued();
    script_->ran_out = true;
    loop_.idle_pass();
    EXPECT_EQ(lines_, c.lines) << c.name;
    // Only a track queued during a turn clears the stage; otherwise Bob's turn remains on stage.
    EXPECT_EQ(singer_on_stage(), c.queued_during_turn ? std::nullopt : std::optional(bob))
        << c.name;
  }
}

TEST_F(AudioLoopTest, AFailedPlayIsAStopNotTheEndOfASungSong) {
  start_turn();
  // Playing a CDG song first sets the graphics facts, so the failed play of missing.mp3 is seen to
  // clear them as well as stop playback.
  loop_.apply(audio_cmd::PlayFile{"karaoke.mp3"});
  ASSERT_TRUE(flag(state_->audio.has_cdg));
  loop_.apply(audio_cmd::PlayFile{"missing.mp3"});
  EXPECT_EQ(lines_, std::vector<std::string>{"Play error: I/O error: No such file or directory"});
  EXPECT_EQ(play_error(), "I/O error: No such file or directory") << "the interface is told why";
  EXPECT_EQ(state(), PlaybackState::Stopped);
  EXPECT_TRUE(flag(state_->audio.is_finished));
  EXPECT_FALSE(flag(state_->audio.has_cdg));
  EXPECT_FALSE(has_decoder());
  EXPECT_EQ(cdg_duration(), 0.0);
  // The idle pass after the failed play must not take the resulting stop for the end of the sung
  // song.
  loop_.idle_pass();
  EXPECT_EQ(lines_.size(), 1U) << "no auto-advance";
  EXPECT_FALSE(flag(state_->audio.song_completed));
  EXPECT_TRUE(call("complete_current")) << "the turn still plays";
}

// A turn ends sung unless its song could not be played: then Play's or Stop's completion ends
// it not sung (cancelled, not logged as performed), and the next singer is up all the same. A
// later start of the same turn whose song plays makes it a sung turn again.
struct TurnOutcomeCase {
  std::string_view name;
  std::vector<bool> starts; // whether the song played at each start of Ann's turn
  bool stopped;             // Stop ends the turn (audio_stop before complete_current)
  // The status get_singer_history is expected to report for Ann's turn.
  std::string_view status;
  friend void PrintTo(const TurnOutcomeCase& c, std::ostream* os) { *os << c.name; }
};

class TurnOutcomeTest : public AudioLoopTest,
                        public ::testing::WithParamInterface<TurnOutcomeCase> {};

TEST_P(TurnOutcomeTest, UnplayableSongEndsTheTurnUnsung) {
  const TurnOutcomeCase& c = GetParam();
  const std::string song = make_file("lib/Ann - Song.mp3").string();
  set_library_folder(temp_.path() / "lib");
  const std::string ann = add_singer("Ann");
  add_singer("Bob");
  ok("add_song_request", R"({"singerName":"Ann","songFilepath":"Ann - Song.mp3",)"
                         R"("songTitle":"Song","songArtist":"A"})");
  ok("submit_request", R"({"singerName":"Bob","songName":"Other"})");
  // Before each start of Ann's turn her song is added to or removed from the fake, then
  // start_playing queues it and the loop applies it, so a turn can fail on one start and play on
  // the next.
  for (const bool plays : c.starts) {
    if (plays) {
      script_->songs[song] = fake_song();
    } else {
      script_->songs.erase(song);
    }
    ok("start_playing");
    apply_queued();
  }
  // In the stopped case audio_stop is applied before complete_current ends the turn.
  if (c.stopped) {
    ok("audio_stop");
    apply_queued();
  }
  ok("complete_current");
  EXPECT_NE(ok("get_singer_history", "{\"singerId\":\"" + ann + "\"}")
                .find(fmt::format(R"("status":"{}")", c.status)),
            std::string::npos);
  // Only a Completed turn is logged as performed; a Cancelled one is not.
  const bool sung = c.status == "Completed";
  EXPECT_EQ(state_->session->lock()->performed_log.entries.size(), sung ? 1U : 0U);
  // Whatever the outcome, no unplayed turn is left recorded once the turn has ended.
  EXPECT_EQ(*state_->audio.unplayed_turn->lock(), std::nullopt);
  // A further start_playing answers with Bob's turn, so the unsung turn was passed over all the
  // same.
  EXPECT_NE(ok("start_playing").find(R"("singer_names":["Bob"])"), std::string::npos)
      << "the pointer moved past the turn";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TurnOutcomeTest,
    ::testing::Values(TurnOutcomeCase{"played", {true}, false, "Completed"},
                      TurnOutcomeCase{"unplayable", {false}, false, "Cancelled"},
                      TurnOutcomeCase{"unplayable_then_stopped", {false}, true, "Cancelled"},
                      TurnOutcomeCase{"played_on_restart", {false, true}, false, "Completed"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AudioLoopTest, APlayErrorLastsUntilASongStartsOrPlaybackStops) {
  // A new play and a stop are the two commands expected to clear a play error.
  const AudioCmd clearing[] = {audio_cmd::PlayFile{"plain.mp3"}, audio_cmd::Stop{}};
  for (const AudioCmd& cmd : clearing) {
    // Each round begins with a fresh failed play, since the round before cleared its error.
    loop_.apply(audio_cmd::PlayFile{"missing.mp3"});
    ASSERT_TRUE(play_error().has_value());
    loop_.apply(audio_cmd::SetVolume{0.5F});
    loop_.apply(audio_cmd::Pause{});
    loop_.idle_pass();
    EXPECT_TRUE(play_error().has_value()) << "other commands leave it";
    loop_.apply(cmd);
    EXPECT_EQ(play_error(), std::nullopt);
  }
}

// This local Step hides the Step enum of the same name for the rest of the test.
TEST_F(AudioLoopTest, EveryPlaySetsTheCdgFactsAndStopClearsThem) {
  struct Step {
    AudioCmd cmd;
    bool has_cdg;
    double duration;
  };
  // The plays alternate so that each fact is seen to be set and then cleared, and short-cdg
  // follows a CDG song to show that too short a stream clears what the previous song set.
  const Step steps[] = {
      {audio_cmd::PlayFile{"karaoke.mp3"}, true, 2.0},
      {audio_cmd::PlayFile{"plain.mp3"}, false, 0.0},
      {audio_cmd::PlayFile{"karaoke.mp3"}, true, 2.0},
      {audio_cmd::PlayFile{"short-cdg.mp3"}, false, 0.0}, // less than one packet: no graphics
      {audio_cmd::PlayFile{"karaoke.mp3"}, true, 2.0},
      {audio_cmd::Stop{}, false, 0.0},
  };
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    loop_.apply(steps[i].cmd);
    EXPECT_EQ(flag(state_->audio.has_cdg), steps[i].has_cdg) << "step " << i;
    EXPECT_EQ(has_decoder(), steps[i].has_cdg) << "step " << i;
    EXPECT_EQ(cdg_duration(), steps[i].duration) << "step " << i;
  }
  EXPECT_TRUE(lines_.empty()) << "decoder errors are dropped silently";
}

TEST_F(AudioLoopTest, SeekPlaysFromThereWithTheDecoderSought) {
  loop_.apply(audio_cmd::PlayFile{"karaoke.mp3"});
  loop_.apply(audio_cmd::Pause{});
  // song_completed is set by hand so the seek can be seen to clear it.
  state_->audio.song_completed->store(true);
  loop_.apply(audio_cmd::Seek{1.5});
  EXPECT_EQ(state(), PlaybackState::Playing) << "also when it was paused";
  EXPECT_FALSE(flag(state_->audio.song_completed));
  // At the 300 packets a second of CD+G, 1.5 s puts the decoder at packet 1.5 × 300 = 450.
  EXPECT_EQ(decoder_position(), 450U);
  // A negative target is expected to clamp to 0 in both the player and the decoder.
  loop_.apply(audio_cmd::Seek{-3.0});
  EXPECT_EQ(script_->position, 0.0);
  EXPECT_EQ(decoder_position(), 0U);

  // After a stop there is no file to seek in, so the seek fails with a logged line.
  loop_.apply(audio_cmd::Stop{});
  loop_.apply(audio_cmd::Seek{4.0});
  EXPECT_EQ(lines_,
            std::vector<std::string>{"Seek error: Playback error: No current file to seek"});
  EXPECT_EQ(state(), PlaybackState::Stopped) << "a failed seek changes no cell";
  EXPECT_FALSE(has_decoder());
}

TEST_F(AudioLoopTest, APitchOrTempoChangeReplaysFromThePositionWhileASongIsLoaded) {
  struct Case {
    std::string_view name;
    std::vector<AudioCmd> before;
    bool ran_out;
    AudioCmd change;
    std::vector<std::string> calls; // after the setup
  };
  // Each case reports a position of 30; while a song is loaded and has not run out, the change is
  // expected to seek back to 30 and to pause again if it was paused, while a stopped or run-out
  // song only receives the new setting.
  const Case cases[] = {
      {"playing",
       {audio_cmd::PlayFile{"karaoke.mp3"}},
       false,
       audio_cmd::SetTempo{1.25F},
       {"tempo 1.25", "seek 30"}},
      {"paused stays paused",
       {audio_cmd::PlayFile{"karaoke.mp3"}, audio_cmd::Pause{}},
       false,
       audio_cmd::SetPitch{-2.0F},
       {"pitch -2", "seek 30", "pause"}},
      {"stopped",
       {audio_cmd::PlayFile{"karaoke.mp3"}, audio_cmd::Stop{}},
       false,
       audio_cmd::SetTempo{0.8F},
       {"tempo 0.8"}},
      {"ran out",
       {audio_cmd::PlayFile{"karaoke.mp3"}},
       true,
       audio_cmd::SetPitch{3.0F},
       {"pitch 3"}},
  };
  // The cases share one loop and run in order, each setting up its own song with its before
  // commands.
  for (const Case& c : cases) {
    for (const AudioCmd& cmd : c.before) {
      loop_.apply(cmd);
    }
    script_->position = 30.0;
    script_->ran_out = c.ran_out;
    script_->calls.clear();
    loop_.apply(c.change);
    EXPECT_EQ(script_->calls, c.calls) << c.name;
  }
  // The cells keep the last tempo and pitch applied, which come from the stopped and run-out
  // cases.
  EXPECT_EQ(*state_->audio.tempo->lock(), 0.8F);
  EXPECT_EQ(*state_->audio.pitch->lock(), 3.0F);
  EXPECT_TRUE(lines_.empty());
}

TEST_F(AudioLoopTest, ResumeWithNothingLoadedReportsNoFinishedSong) {
  start_turn();
  // start_turn queues nothing for the loop, so no song was ever played here.
  loop_.apply(audio_cmd::Pause{});
  EXPECT_EQ(state(), PlaybackState::Paused) << "whatever the player had loaded";
  // Resume with nothing loaded is expected to leave playback Stopped, and the next idle pass must
  // not report that as a finished song.
  loop_.apply(audio_cmd::Resume{});
  EXPECT_EQ(state(), PlaybackState::Stopped);
  loop_.idle_pass();
  EXPECT_TRUE(lines_.empty());
  EXPECT_FALSE(flag(state_->audio.song_completed));
  EXPECT_TRUE(call("complete_current")) << "the turn still plays";
}

TEST_F(AudioLoopTest, StopWhilePlayingIsNoEndOfSong) {
  start_turn();
  loop_.apply(audio_cmd::PlayFile{"karaoke.mp3"});
  // Stop sets the published position back to 0.0, and the idle pass after it does not publish the
  // fake's 12.0.
  script_->position = 12.0;
  loop_.apply(audio_cmd::Stop{});
  loop_.idle_pass();
  EXPECT_EQ(*state_->audio.position->lock(), 0.0);
  EXPECT_EQ(state(), PlaybackState::Stopped);
  EXPECT_TRUE(lines_.empty());
  EXPECT_FALSE(flag(state_->audio.song_completed));
}

// The thread's body over the fixture's own queue, as start-up runs it.
class AudioThreadTest : public HostFixture {
protected:
  std::mutex lines_mutex_;
  // Log lines may be written from the audio thread while the test reads them, so both sides take
  // lines_mutex_.
  std::vector<std::string> lines_; // guarded by lines_mutex_

  // Builds the thread's inputs from the dispatcher's own receiver and the fixture's cells and
  // session, with the given opener, a locked writer for the lines and a one-millisecond idle
  // sleep.
  AudioThreadParts parts(PlayerOpener open) {
    return AudioThreadParts{
        .commands = take_audio_receiver(),
        .cells = AudioThreadCells::of(state_->audio),
        .session = state_->session,
        .open_player = std::move(open),
        .write_line =
            [this](std::string_view line) {
              std::lock_guard lock(lines_mutex_);
              lines_.emplace_back(line);
            },
        .idle_sleep = std::chrono::milliseconds(1),
    };
  }
};

// An opener that always fails, so the thread sees no player.
PlayerOpener failing_opener() {
  return [] { return std::unexpected(audio::AudioError::playback("no audio device")); };
}

TEST_F(AudioThreadTest, WithoutAPlayerTheThreadEndsAndEverySendFails) {
  ASSERT_TRUE(spawn_audio_thread(parts(failing_opener())));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Polls until the thread has closed the command channel, giving up after ten seconds so that the
  // expectations below report the failure.
  while (!state_->audio.cmd_tx.is_closed() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Once the channel is closed, a command that sends is refused with this message.
  EXPECT_EQ(refused("audio_pause"), "sending on a closed channel");
  // With no player ever made, the status keeps every default.
  EXPECT_EQ(ok("audio_get_info"),
            R"({"state":"stopped","position":0.0,"volume":1.0,"pitch":0.0,"tempo":1.0,)"
            R"("is_finished":true,"has_cdg":false,"cdg_duration":0.0,"auto_advance":true,)"
            R"("song_completed":false,"play_error":null,"stage_playback":"stopped",)"
            R"("stage_request_id":null})");
  std::lock_guard lock(lines_mutex_);
  EXPECT_EQ(lines_, std::vector<std::string>{
                        "Failed to create audio player: Playback error: no audio device"});
}

TEST_F(AudioThreadTest, TheLoopAppliesCommandsAndPublishesTheIdlePosition) {
  auto script = std::make_shared<FakePlayerScript>();
  script->songs["plain.mp3"] = fake_song();
  // The opener captures the script by shared_ptr, so the fake it makes on the thread shares the
  // script with the test.
  AudioThreadParts thread_parts =
      parts([script]() -> std::expected<std::unique_ptr<AudioPlayer>, audio::AudioError> {
        return std::make_unique<FakeAudioPlayer>(script);
      });
  // jthread passes its own stop token to run_audio_thread, which the test later uses to end the
  // loop.
  std::jthread thread([&thread_parts](std::stop_token stop) {
    run_audio_thread(std::move(thread_parts), std::move(stop));
  });
  // The dispatcher queues the Play on the fixture's channel, which is the one the thread reads.
  EXPECT_EQ(ok("audio_play_file", R"({"filePath":"plain.mp3"})"), "null");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (*state_->audio.state->lock() != PlaybackState::Playing &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(*state_->audio.state->lock(), PlaybackState::Playing);
  // The stop is requested before join, so join returns once the loop sees the token; the lines are
  // read only afterwards.
  thread.request_stop();
  thread.join();
  std::lock_guard lock(lines_mutex_);
  EXPECT_TRUE(lines_.empty());
}

} // namespace
} // namespace corvella::host::testing
