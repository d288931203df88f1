/*
 * Drives the host's audio commands through the HostFixture dispatcher and checks three things:
 * what each command queues for the audio thread, how it sets the stage's playback and the play
 * error, and how audio_get_info and audio_get_cdg_frame write the shared audio state. Refusals are
 * checked as exact error texts, both for argument numbers that do not fit the command's types and
 * for a closed audio queue.
 */
#include "corvella/host/commands/audio_commands.h"

#include "cdg_song.h"
#include "corvella/host/audio/base64.h"
#include "host_fixture.h"
#include "jpeg_decode.h"

namespace corvella::host::testing {
namespace {

using audio::PlaybackState;

class AudioCommandsTest : public HostFixture {
protected:
  // A file that every command that queues a song can play: the next break track, and the song
  // of Ann's request, the next turn.
  void queue_one_song_file() {
    const std::string song = make_file("music/song.mp3").string();
    // The song path goes through json_string so that any characters in it are escaped inside the
    // args text.
    ok("add_break_track", "{\"track\":{\"filepath\":" + json_string(song) +
                              R"(,"title":"T","artist":"A","format":"mp3"}})");
    add_singer("Ann");
    ok("add_song_request", "{\"singerName\":\"Ann\",\"songFilepath\":" + json_string(song) +
                               R"(,"songTitle":"T","songArtist":"A"})");
  }
};

TEST_F(AudioCommandsTest, SendingCommandsQueueTheirValueUncheckedAndAnswerNull) {
  struct Case {
    std::string_view command;
    std::string_view args;
    // The single command expected in the queue after the call.
    AudioCmd queued;
  };
  const Case cases[] = {
      {"audio_play_file", R"({"filePath":"no/such/file.mp3"})",
       audio_cmd::PlayFile{"no/such/file.mp3", std::nullopt, 1}},
      {"audio_pause", "{}", audio_cmd::Pause{}},
      {"audio_resume", "{}", audio_cmd::Resume{}},
      {"audio_stop", "{}", audio_cmd::Stop{}},
      {"audio_set_volume", R"({"volume":5})", audio_cmd::SetVolume{5.0F}},
      {"audio_set_pitch", R"({"semitones":-7.5})", audio_cmd::SetPitch{-7.5F}},
      {"audio_set_tempo", R"({"tempo":0.1})", audio_cmd::SetTempo{0.1F}},
      {"audio_seek", R"({"position":-3})", audio_cmd::Seek{-3.0}},
      {"audio_set_auto_advance", R"({"enabled":false})", audio_cmd::SetAutoAdvance{false}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ok(c.command, c.args), "null") << c.command;
    // Each case expects only its own command, so audio_commands gives what was queued since it was
    // last read.
    EXPECT_EQ(audio_commands(), std::vector<AudioCmd>{c.queued}) << c.command;
  }
}

// The stage's playback is set by each command as it acts, before the audio thread has applied
// anything: a song queued to play is playing (whichever command queued it), a pause pauses a
// playing song only, a resume resumes a paused one only, a seek plays a paused or finished song
// on, a stop stops anything, the end of a turn leaves the playback alone, and the removal of the
// turn on stage stops its song.
TEST_F(AudioCommandsTest, EachChangeOfPlaybackSetsTheStageAsItActs) {
  queue_one_song_file();
  const std::string bob = add_singer("Bob");
  // Bob's request names a song but no file, so his turn is the one without a song used at the end.
  ok("submit_request", R"({"singerName":"Bob","songName":"x"})");
  // A copy of the stage, taken under its lock.
  const auto stage = [this] { return *state_->audio.stage->lock(); };
  struct Step {
    std::string_view command;
    std::string args;
    StagePlayback after;
  };
  const Step steps[] = {
      {"audio_pause", "{}", StagePlayback::Stopped},
      {"audio_seek", R"({"position":3})", StagePlayback::Stopped},
      {"start_playing", "{}", StagePlayback::Playing},
      {"audio_resume", "{}", StagePlayback::Playing},
      {"audio_pause", "{}", StagePlayback::Paused},
      {"audio_pause", "{}", StagePlayback::Paused},
      {"audio_resume", "{}", StagePlayback::Playing},
      {"audio_pause", "{}", StagePlayback::Paused},
      {"audio_seek", R"({"position":3})", StagePlayback::Playing},
      {"audio_stop", "{}", StagePlayback::Stopped},
      {"audio_resume", "{}", StagePlayback::Stopped},
      {"audio_play_file", R"({"filePath":"a.mp3"})", StagePlayback::Playing},
      {"complete_current", "{}", StagePlayback::Playing},
      {"play_break_track", "{}", StagePlayback::Playing},
  };
  // Counts PlayFile commands. Each must carry the next number, and the stage must record that same
  // number as its song.
  std::uint64_t songs = 0;
  for (const Step& step : steps) {
    ok(step.command, step.args);
    EXPECT_EQ(stage().playback, step.after) << step.command;
    for (const AudioCmd& cmd : audio_commands()) {
      if (const auto* play = std::get_if<audio_cmd::PlayFile>(&cmd)) {
        EXPECT_EQ(play->song, ++songs) << step.command << ": the stage's next song";
        EXPECT_EQ(stage().song, songs);
      }
    }
  }
  // Three songs: Ann's from start_playing, the file from audio_play_file, and the break track.
  EXPECT_EQ(songs, 3U);
  EXPECT_EQ(stage().song_turn, std::nullopt) << "the break track was queued between turns";

  // The removal of the turn on stage (here one without a song) stops what plays.
  ok("start_playing");
  EXPECT_EQ(stage().playback, StagePlayback::Playing) << "the break track plays on";
  ok("delete_singer", "{\"singerId\":" + json_string(bob) + "}");
  EXPECT_EQ(stage().playback, StagePlayback::Stopped);
  // The Stop is the only command queued since the last read.
  EXPECT_EQ(audio_commands(), std::vector<AudioCmd>{audio_cmd::Stop{}});
}

// A song queued to play clears the failure of the one before it, whichever command queues it;
// the other commands leave it for the audio thread.
TEST_F(AudioCommandsTest, QueueingASongClearsThePlayErrorOfTheSongBefore) {
  queue_one_song_file();
  // audio_pause is the one case that queues no song.
  const std::pair<std::string_view, std::string> cases[] = {
      {"audio_pause", "{}"},
      {"audio_play_file", R"({"filePath":"a.mp3"})"},
      {"play_break_track", "{}"},
      {"start_playing", "{}"},
  };
  for (const auto& [command, args] : cases) {
    *state_->audio.play_error->lock() = "Playback error: Unrecognized audio format";
    ok(command, args);
    EXPECT_EQ(*state_->audio.play_error->lock() == std::nullopt, command != "audio_pause")
        << command;
  }
}

// With the audio thread gone, every command that queues a song leaves why in the play error,
// which the status poll shows until a song plays.
TEST_F(AudioCommandsTest, AGoneAudioThreadStandsAsThePlayError) {
  queue_one_song_file();
  // Ends the audio queue, so every later send fails.
  close_audio_queue();
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"audio_play_file", "sending on a closed channel"},
      {"play_break_track", "sending on a closed channel"},
      {"start_playing", "Audio thread unavailable: sending on a closed channel"},
  };
  for (const auto& [command, error] : cases) {
    *state_->audio.play_error->lock() = std::nullopt;
    // audio_play_file and play_break_track answer the bare send error and start_playing adds a
    // prefix, yet all three leave the prefixed text in the play error.
    EXPECT_EQ(refused(command, command == "audio_play_file" ? R"({"filePath":"a.mp3"})" : "{}"),
              error);
    EXPECT_EQ(*state_->audio.play_error->lock(),
              "Audio thread unavailable: sending on a closed channel")
        << command;
  }
  EXPECT_NE(ok("audio_get_info")
                .find(R"("play_error":"Audio thread unavailable: sending on a closed channel",)"),
            std::string::npos);
  // audio_stop fails the same way but queues no song, so the play error stays set.
  EXPECT_EQ(refused("audio_stop"), "sending on a closed channel");
  EXPECT_TRUE(state_->audio.play_error->lock()->has_value()) << "nothing has played";
}

TEST_F(AudioCommandsTest, NumbersThatCannotBeWrittenBackAreRefused) {
  struct Case {
    std::string_view command;
    std::string_view args;
    std::string_view error;
  };
  const Case cases[] = {
      {"audio_set_volume", R"({"volume":1e39})",
       "invalid args `volume` for command `audio_set_volume`: invalid value: floating point "
       "`1e39`, expected f32"},
      {"audio_set_pitch", R"({"semitones":-1e39})",
       "invalid args `semitones` for command `audio_set_pitch`: invalid value: floating point "
       "`-1e39`, expected f32"},
      {"audio_set_tempo", R"({"tempo":1e999})",
       "invalid args `tempo` for command `audio_set_tempo`: invalid value: floating point "
       "`1e999`, expected f32"},
      {"audio_seek", R"({"position":-1e999})",
       "invalid args `position` for command `audio_seek`: invalid value: floating point "
       "`-1e999`, expected f64"},
      {"audio_set_volume", R"({"volume":"NaN"})",
       "invalid args `volume` for command `audio_set_volume`: invalid type: string \"NaN\", "
       "expected f32"},
      {"audio_seek", R"({"position":null})",
       "invalid args `position` for command `audio_seek`: invalid type: null, expected f64"},
      {"audio_set_auto_advance", R"({"enabled":1})",
       "invalid args `enabled` for command `audio_set_auto_advance`: invalid type: integer `1`, "
       "expected a boolean"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(refused(c.command, c.args), c.error) << c.command << " " << c.args;
  }
  // Every refusal happens before anything is queued.
  EXPECT_TRUE(audio_commands().empty()) << "nothing was queued";
}

TEST_F(AudioCommandsTest, SendsFailOnceTheAudioThreadHasEnded) {
  close_audio_queue();
  // Once the queue is closed, every sending command fails with the channel's text, including those
  // that queue no song.
  const std::pair<std::string_view, std::string_view> calls[] = {
      {"audio_play_file", R"({"filePath":"a.mp3"})"},
      {"audio_pause", "{}"},
      {"audio_resume", "{}"},
      {"audio_stop", "{}"},
      {"audio_set_volume", R"({"volume":1})"},
      {"audio_set_pitch", R"({"semitones":1})"},
      {"audio_set_tempo", R"({"tempo":1})"},
      {"audio_seek", R"({"position":1})"},
      {"audio_set_auto_advance", R"({"enabled":true})"},
  };
  for (const auto& [command, args] : calls) {
    EXPECT_EQ(refused(command, args), "sending on a closed channel") << command;
  }
}

TEST_F(AudioCommandsTest, InfoIsWrittenInKeyOrderWithTheShortestNumbersAtEachWidth) {
  const AudioState& a = state_->audio;
  *a.state->lock() = PlaybackState::Paused;
  *a.position->lock() = 12.345;
  *a.volume->lock() = 0.8F;
  *a.pitch->lock() = -2.5F;
  *a.tempo->lock() = 1.1F;
  a.is_finished->store(false);
  a.has_cdg->store(true);
  *a.cdg_duration->lock() = 187.4;
  a.auto_advance->store(false);
  a.song_completed->store(true);
  // Each float is written at its own width, so 0.8F comes out as 0.8 and not a longer double
  // expansion; whole values keep ".0", as 5.0 and 3.0 show below.
  const std::string rest = R"("position":12.345,"volume":0.8,"pitch":-2.5,"tempo":1.1,)"
                           R"("is_finished":false,"has_cdg":true,"cdg_duration":187.4,)"
                           R"("auto_advance":false,"song_completed":)";
  const std::string stage = R"("stage_playback":"stopped","stage_request_id":null})";
  // The first poll reports the completion and clears it.
  EXPECT_EQ(ok("audio_get_info"),
            R"({"state":"paused",)" + rest + R"(true,"play_error":null,)" + stage);
  EXPECT_EQ(ok("audio_get_info"),
            R"({"state":"paused",)" + rest + R"(false,"play_error":null,)" + stage)
      << "a completion is reported once";
  *a.volume->lock() = 5.0F;
  *a.position->lock() = 3.0;
  *a.play_error->lock() = "Playback error: Unrecognized audio format";
  EXPECT_EQ(ok("audio_get_info"),
            R"({"state":"paused","position":3.0,"volume":5.0,"pitch":-2.5,"tempo":1.1,)"
            R"("is_finished":false,"has_cdg":true,"cdg_duration":187.4,)"
            R"("auto_advance":false,"song_completed":false,)"
            R"("play_error":"Playback error: Unrecognized audio format",)"
            R"("stage_playback":"stopped","stage_request_id":null})");
}

TEST_F(AudioCommandsTest, OnlyCallsNotFromTheLyricsWindowTakeTheCompletion) {
  const auto completed_from = [&](std::string_view window) {
    Answer answer;
    // Dispatches directly so that from_window can set the label of the calling window.
    EXPECT_EQ(dispatcher_->dispatch("audio_get_info", CallArgs::json("{}").from_window(window),
                                    [&](Answer a) { answer = std::move(a); }),
              Dispatch::Handled);
    EXPECT_TRUE(answer.has_value());
    return answer->find(R"("song_completed":true,)") != std::string::npos;
  };
  state_->audio.song_completed->store(true);
  // A poll from the lyrics window leaves the flag set, even when repeated.
  EXPECT_FALSE(completed_from("lyrics"));
  EXPECT_FALSE(completed_from("lyrics"));
  EXPECT_TRUE(completed_from("main")) << "still there for the main window";
  EXPECT_FALSE(completed_from("main"));
  state_->audio.song_completed->store(true);
  // An empty label counts as the main window and takes the flag.
  EXPECT_TRUE(completed_from("")) << "an unknown caller counts as the main window";
  EXPECT_FALSE(state_->audio.song_completed->load());
}

class CdgFrameTest : public HostFixture {
protected:
  // Loads a decoder from the test song that shows red and then blue, so the frame command has
  // something to render.
  CdgFrameTest() {
    auto decoder = audio::CdgDecoder::from_bytes(red_then_blue_cdg());
    EXPECT_TRUE(decoder.has_value());
    state_->audio.cdg_decoder->lock()->emplace(std::move(*decoder));
  }

  // Sets the playback position that the frame command renders at.
  void at(double seconds) { *state_->audio.position->lock() = seconds; }

  // The frame's Base64 text as the command answers it (a JSON string), unquoted.
  std::string frame() {
    const std::string json = ok("audio_get_cdg_frame");
    // A JSON string answer starts with a quote, and one longer than 2 characters is not the empty
    // string "".
    EXPECT_TRUE(json.size() > 2 && json.front() == '"') << json;
    // Falls back to the raw answer, so a wrong answer still shows in the comparisons that follow.
    return json.size() > 2 ? json.substr(1, json.size() - 2) : json;
  }

  // The middle pixel of the frame's picture.
  std::array<int, 3> middle_pixel(const std::string& base64) {
    const auto bytes = base64_decode(base64);
    EXPECT_TRUE(bytes.has_value());
    const DecodedJpeg image = decode_jpeg(bytes.value_or(std::vector<std::uint8_t>{}));
    EXPECT_EQ(image.width, 300);
    EXPECT_EQ(image.height, 216);
    if (image.rgb.empty()) {
      return {};
    }
    // Row 108, column 150 of a 300-wide RGB picture: (108 * 300 + 150) * 3 = 97650, the byte
    // offset of the centre pixel.
    const std::size_t at = (std::size_t{108} * 300 + 150) * 3;
    return {image.rgb[at], image.rgb[at + 1], image.rgb[at + 2]};
  }
};

TEST_F(CdgFrameTest, RendersTheChangedPictureAsBase64Jpeg) {
  at(0.5);
  const std::string red = frame();
  EXPECT_TRUE(near_colour(middle_pixel(red), {255, 0, 0}));
  // The rendered frame is kept as the cache in last_cdg_frame.
  EXPECT_EQ(*state_->audio.last_cdg_frame->lock(), red);

  at(1.5);
  const std::string blue = frame();
  EXPECT_TRUE(near_colour(middle_pixel(blue), {0, 0, 255}));

  at(0.2);
  EXPECT_EQ(frame(), red) << "going back starts the decoder over and renders again";
}

TEST_F(CdgFrameTest, AnUnchangedPictureIsAnsweredFromTheCacheWithoutEncoding) {
  at(0.5);
  EXPECT_FALSE(frame().empty());
  *state_->audio.last_cdg_frame->lock() = "cached";
  at(0.9);
  // No packet between 0.5 and 0.9 seconds changes the picture, so the cached text is answered as
  // it stands.
  EXPECT_EQ(ok("audio_get_cdg_frame"), R"("cached")") << "no packet between changed the picture";
  EXPECT_EQ(ok("audio_get_cdg_frame"), R"("cached")");
}

TEST_F(CdgFrameTest, NullWithoutADecoderOrBeforeAnyFrame) {
  (*state_->audio.cdg_decoder->lock())->clear_changed();
  EXPECT_EQ(ok("audio_get_cdg_frame"), "null") << "unchanged, and nothing rendered yet";
  at(1.5);
  const std::string blue = frame();
  *state_->audio.cdg_decoder->lock() = std::nullopt; // what a stop does
  EXPECT_EQ(ok("audio_get_cdg_frame"), "null");
  EXPECT_EQ(*state_->audio.last_cdg_frame->lock(), blue) << "the cache is kept";
}

TEST_F(CdgFrameTest, TheStatusPollBringsTheDecoderUpToThePosition) {
  at(1.25);
  ok("audio_get_info");
  // 1.25 seconds at the CD+G rate of 300 packets a second is 375 packets.
  EXPECT_EQ((*state_->audio.cdg_decoder->lock())->position(), 375U);
}

} // namespace
} // namespace corvella::host::testing
