#include "corvella/audio/player.h"

#include "corvella/audio/output/null_output.h"
#include "corvella/audio/testing/audio_fixtures.h"
#include "corvella/support/testing/bounded_child.h"
#include "phase_vocoder.h"
#include "temp_dir.h"

#include <chrono>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <stdlib.h>
#include <sys/stat.h>
#include <thread>

namespace corvella::audio {
namespace {

using namespace std::chrono_literals;
using testing::make_wav;
using testing::TempDir;
using testing::with_driver;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A WAV file image of `frames` stereo frames holding `left` and `right` (in 1/32768 steps).
std::vector<std::uint8_t> constant_wav(std::size_t frames, std::int16_t left, std::int16_t right) {
  std::vector<std::int16_t> pcm;
  for (std::size_t i = 0; i < frames; ++i) {
    pcm.push_back(left);
    pcm.push_back(right);
  }
  return make_wav(pcm, 2, 44100);
}

class PlayerTest : public ::testing::Test {
protected:
  PlayerTest() {
    auto out = std::make_unique<output::NullOutput>(2, 44100);
    null_ = out.get();
    player_ = std::make_unique<Player>(std::move(out), clock_);
    // Songs are named .mp3 for the loader; the decoder goes by the bytes.
    song_ = dir_.write("song.mp3", constant_wav(44100, 16384, 8192));  // 1 s: 0.5 | 0.25
    other_ = dir_.write("other.mp3", constant_wav(44100, 4096, 4096)); // 1 s: 0.125
  }

  // Pulls `frames` frames and gives the first frame's left and right sample.
  std::pair<float, float> pull_frame(std::size_t frames = 1) {
    const auto got = null_->pull(frames);
    return {got[0], got[1]};
  }

  // The volumes of `song_` and `other_` in the next frame while both play from their start:
  // left = 0.5 song + 0.125 other and right = 0.25 song + 0.125 other.
  struct Levels {
    float song;
    float other;
  };
  Levels pull_levels() {
    const auto [left, right] = pull_frame();
    const float other = (2.0f * right - left) / 0.125f;
    return {(left - 0.125f * other) / 0.5f, other};
  }
  static constexpr int kPolls = 2000; // 10 s of 5 ms waits

  TempDir dir_;
  support::ManualMonotonicClock clock_;
  output::NullOutput* null_ = nullptr; // owned by player_
  std::unique_ptr<Player> player_;
  std::filesystem::path song_;
  std::filesystem::path other_;
};

TEST_F(PlayerTest, StartsAndStopsWithNoSong) {
  EXPECT_EQ(player_->position(), 0.0);
  EXPECT_TRUE(player_->is_finished());
  ASSERT_TRUE(player_->play_file(song_));
  clock_.advance(3s);
  EXPECT_FALSE(player_->is_finished());
  EXPECT_TRUE(player_->stop());
  EXPECT_EQ(player_->position(), 0.0);
  EXPECT_TRUE(player_->is_finished());
  EXPECT_EQ(pull_frame(), (std::pair{0.0f, 0.0f}));
}

TEST_F(PlayerTest, PlayReturnsTheLoadedSongAndPlaysTheDecoderChannels) {
  const auto source = player_->play_file(song_);
  ASSERT_TRUE(source);
  EXPECT_EQ(source->name, "song");
  EXPECT_FALSE(source->cdg);
  EXPECT_EQ(pull_frame(), (std::pair{0.5f, 0.25f}));
}

TEST_F(PlayerTest, PositionMultipliesWallTimeByTempo) {
  player_->set_tempo(2.0f);
  ASSERT_TRUE(player_->play_file(song_));
  clock_.advance(10s);
  EXPECT_DOUBLE_EQ(player_->position(), 20.0);
}

// A tempo change reaches the position together with the audio: from the next play, seek or
// crossfade on, never for the song already playing.
TEST_F(PlayerTest, PositionFollowsTheTempoInEffectForThePlayingSong) {
  ASSERT_TRUE(player_->play_file(song_));
  clock_.advance(60s);
  player_->set_tempo(1.5f);
  EXPECT_DOUBLE_EQ(player_->position(), 60.0);
  clock_.advance(10s);
  EXPECT_DOUBLE_EQ(player_->position(), 70.0);
  ASSERT_TRUE(player_->seek(player_->position())); // the host applies a tempo at once so
  EXPECT_NEAR(player_->position(), 70.0, 1e-6);    // (the clock counts whole nanoseconds)
  clock_.advance(10s);
  EXPECT_NEAR(player_->position(), 85.0, 1e-6);

  player_->set_tempo(0.5f);
  ASSERT_TRUE(player_->crossfade_to(other_, 0.0));
  clock_.advance(10s);
  EXPECT_DOUBLE_EQ(player_->position(), 5.0);
  player_->set_tempo(2.0f);
  ASSERT_TRUE(player_->pause());
  clock_.advance(10s);
  ASSERT_TRUE(player_->resume());
  clock_.advance(4s);
  EXPECT_DOUBLE_EQ(player_->position(), 7.0);
  ASSERT_TRUE(player_->play_file(song_));
  clock_.advance(4s);
  EXPECT_DOUBLE_EQ(player_->position(), 8.0);
}

TEST_F(PlayerTest, PausesAreDiscountedAndASecondPauseChangesNothing) {
  ASSERT_TRUE(player_->play_file(song_));
  clock_.advance(3s);
  ASSERT_TRUE(player_->pause());
  clock_.advance(5s);
  EXPECT_DOUBLE_EQ(player_->position(), 3.0); // frozen during the pause
  ASSERT_TRUE(player_->pause());
  clock_.advance(2s);
  EXPECT_FALSE(player_->is_finished()); // a paused song is not finished
  ASSERT_TRUE(player_->resume());
  clock_.advance(1s);
  EXPECT_DOUBLE_EQ(player_->position(), 4.0); // 11 s since the play, 7 s of it paused
  ASSERT_TRUE(player_->resume());
  EXPECT_DOUBLE_EQ(player_->position(), 4.0);
}

TEST_F(PlayerTest, PauseHoldsTheOutputAndResumeContinues) {
  ASSERT_TRUE(player_->play_file(song_));
  ASSERT_TRUE(player_->pause());
  EXPECT_EQ(pull_frame(), (std::pair{0.0f, 0.0f}));
  ASSERT_TRUE(player_->resume());
  EXPECT_EQ(pull_frame(), (std::pair{0.5f, 0.25f}));
}

TEST_F(PlayerTest, PauseAndResumeWithoutASongDoNothing) {
  EXPECT_TRUE(player_->pause());
  EXPECT_TRUE(player_->resume());
  EXPECT_EQ(player_->position(), 0.0);
  EXPECT_TRUE(player_->is_finished());
}

TEST_F(PlayerTest, SeekSetsThePositionToTheSoughtTime) {
  struct Case {
    float tempo;
    double seconds;
    double position;
  };
  const Case cases[] = {
      {1.5f, 90.0, 90.0}, {1.0f, -3.0, 0.0}, {1.0f, kNaN, 0.0},
      {0.5f, 0.25, 0.25}, {1.0f, 1e30, 0.0}, // too far back for the clock: the clock starts now
  };
  for (const auto& c : cases) {
    player_->set_tempo(c.tempo);
    ASSERT_TRUE(player_->play_file(song_));
    clock_.advance(7s);
    ASSERT_TRUE(player_->seek(c.seconds)) << c.seconds;
    EXPECT_DOUBLE_EQ(player_->position(), c.position) << c.seconds;
    clock_.advance(2s);
    EXPECT_DOUBLE_EQ(player_->position(), c.position + 2.0 * c.tempo) << c.seconds;
  }
}

TEST_F(PlayerTest, SeekSkipsTheStartOfTheSong) {
  const std::vector<std::int16_t> ramp_pcm = [] {
    std::vector<std::int16_t> v;
    for (int i = 0; i < 44100; ++i) {
      v.push_back(static_cast<std::int16_t>(i / 2));
      v.push_back(0);
    }
    return v;
  }();
  const auto ramp = dir_.write("ramp.mp3", make_wav(ramp_pcm, 2, 44100));
  ASSERT_TRUE(player_->play_file(ramp));
  ASSERT_TRUE(player_->seek(0.5)); // frame 22,050
  EXPECT_EQ(pull_frame().first, 11025.0f / 32768.0f);
}

TEST_F(PlayerTest, SeekDuringAPausePlays) {
  ASSERT_TRUE(player_->play_file(song_));
  ASSERT_TRUE(player_->pause());
  ASSERT_TRUE(player_->seek(0.1));
  EXPECT_EQ(pull_frame(), (std::pair{0.5f, 0.25f}));
  clock_.advance(1s);
  EXPECT_DOUBLE_EQ(player_->position(), 1.1);
}

TEST_F(PlayerTest, SeekBeyondTheEndFinishesOnceTheOutputHasPulled) {
  ASSERT_TRUE(player_->play_file(song_));
  ASSERT_TRUE(player_->seek(5.0));
  EXPECT_FALSE(player_->is_finished());
  (void)null_->pull(16);
  EXPECT_TRUE(player_->is_finished());
}

TEST_F(PlayerTest, PositionKeepsGrowingAfterTheSongHasEnded) {
  ASSERT_TRUE(player_->play_file(song_));
  (void)null_->pull(44100 + 10);
  EXPECT_TRUE(player_->is_finished());
  clock_.advance(30s);
  EXPECT_DOUBLE_EQ(player_->position(), 30.0);
}

TEST_F(PlayerTest, EndOfSongIsSeenThroughTheQueue) {
  ASSERT_TRUE(player_->play_file(song_));
  std::size_t frames = 0;
  while (!player_->is_finished() && frames < 10 * 44100) {
    (void)null_->pull(1024);
    frames += 1024;
  }
  EXPECT_TRUE(player_->is_finished());
  EXPECT_EQ(frames, 44 * 1024u); // the pull that hit the end of the 44,100 frames
}

TEST_F(PlayerTest, SettersClampAndOnlyVolumeActsAtOnce) {
  ASSERT_TRUE(player_->play_file(song_));
  player_->set_volume(1.5f);
  EXPECT_EQ(player_->volume(), 1.0f);
  player_->set_volume(0.5f);
  EXPECT_EQ(pull_frame(), (std::pair{0.25f, 0.125f}));
  player_->set_volume(-1.0f);
  EXPECT_EQ(player_->volume(), 0.0f);
  player_->set_volume(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(player_->volume(), 0.0f);
  player_->set_volume(1.0f);

  player_->set_pitch(-7.0f);
  EXPECT_EQ(player_->pitch(), -6.0f);
  player_->set_pitch(9.0f);
  EXPECT_EQ(player_->pitch(), 6.0f);
  player_->set_tempo(0.1f);
  EXPECT_EQ(player_->tempo(), 0.5f);
  player_->set_tempo(2.5f);
  EXPECT_EQ(player_->tempo(), 2.0f);
  player_->set_tempo(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(player_->tempo(), 2.0f);
  // The playing song keeps its neutral settings: the decoder's own channels go on.
  EXPECT_EQ(pull_frame(), (std::pair{0.5f, 0.25f}));
}

TEST_F(PlayerTest, PitchOrTempoPlaysTheMonoMixThroughProcessing) {
  player_->set_pitch(2.0f);
  ASSERT_TRUE(player_->play_file(song_));
  const auto got = null_->pull(8192);
  for (std::size_t i = 0; i < got.size(); i += 2) {
    ASSERT_EQ(got[i], got[i + 1]) << i;
  }
  // After the processing's latency the mono mix of 0.5 and 0.25 comes through (a constant
  // signal leaks a little into the neighbouring bins, so its level moves slightly).
  EXPECT_NEAR(got[2 * 6000], 0.375f, 0.03f);

  player_->set_pitch(0.0f);
  player_->set_tempo(1.25f);
  ASSERT_TRUE(player_->seek(0.0));
  const auto stretched = null_->pull(4096);
  EXPECT_EQ(stretched[2 * 3000], stretched[2 * 3000 + 1]);
  EXPECT_NEAR(stretched[2 * 3000], 0.375f, 0.03f);
}

// The FFT plans of the pitch and tempo processing are made when the player is created, so a
// processed play, seek or crossfade never waits for planning (each test runs in a process of
// its own, where nothing made them before the fixture's player).
TEST_F(PlayerTest, TheProcessingIsPlannedWhenThePlayerIsCreated) {
  EXPECT_TRUE(detail::shared_plans_made());
  const auto* plans = &detail::shared_plans();
  player_->set_pitch(3.0f);
  ASSERT_TRUE(player_->play_file(song_));
  ASSERT_TRUE(player_->seek(0.5));
  ASSERT_TRUE(player_->crossfade_to(other_, 0.0));
  EXPECT_EQ(&detail::shared_plans(), plans);
  EXPECT_NE(null_->pull(4096)[2 * 4000], 0.0f); // processed output comes through
}

TEST_F(PlayerTest, CrossfadeFadesTheOldSongOutAndStartsTheNewOneAtOnce) {
  ASSERT_TRUE(player_->play_file(song_));
  clock_.advance(5s);
  const auto source = player_->crossfade_to(other_, 2.0);
  ASSERT_TRUE(source);
  EXPECT_EQ(source->name, "other");
  EXPECT_DOUBLE_EQ(player_->position(), 0.0);
  // At once: the new song at full volume over the old one, which the fade has barely lowered
  // (its steps are 40 ms apart).
  auto level = pull_levels();
  EXPECT_NEAR(level.other, 1.0f, 1e-4f);
  EXPECT_GT(level.song, 0.9f);
  // The fade thread works in real time. At most kPolls frames are pulled in these bounded
  // waits, far fewer than the old song's 44,100: it cannot simply run out.
  int polls = 0;
  while (level.song > 0.95f && polls++ < kPolls) {
    std::this_thread::sleep_for(5ms);
    level = pull_levels();
  }
  EXPECT_GT(level.song, 0.0f); // lowered, not yet gone
  EXPECT_LT(level.song, 0.95f);
  EXPECT_NEAR(level.other, 1.0f, 1e-4f);
  while (level.song != 0.0f && polls++ < kPolls) {
    std::this_thread::sleep_for(5ms);
    level = pull_levels();
  }
  EXPECT_EQ(level.song, 0.0f);
  EXPECT_EQ(pull_frame(), (std::pair{0.125f, 0.125f})); // the new song alone
}

TEST_F(PlayerTest, PlayEndsARunningFadeAtOnce) {
  ASSERT_TRUE(player_->play_file(song_));
  ASSERT_TRUE(player_->crossfade_to(other_, 1000.0));
  EXPECT_EQ(pull_frame(), (std::pair{0.625f, 0.375f})); // both songs at full volume
  ASSERT_TRUE(player_->play_file(other_));
  // The old song had 44,099 frames left and its fade almost 1,000 s; the next pull is the new
  // song alone.
  EXPECT_EQ(pull_frame(), (std::pair{0.125f, 0.125f}));
  EXPECT_EQ(pull_frame(1000), (std::pair{0.125f, 0.125f}));
}

TEST_F(PlayerTest, OddCrossfadeDurationsLeaveThePlayerUsable) {
  for (double seconds : {-1.0, kNaN, std::numeric_limits<double>::infinity(), 0.0}) {
    ASSERT_TRUE(player_->play_file(song_));
    ASSERT_TRUE(player_->crossfade_to(other_, seconds)) << seconds;
    EXPECT_FALSE(player_->is_finished());
  }
  ASSERT_TRUE(player_->stop());
}

TEST_F(PlayerTest, ErrorsSeekWithoutASong) {
  auto before = player_->seek(10.0);
  ASSERT_FALSE(before);
  EXPECT_EQ(before.error().message(), "Playback error: No current file to seek");
  ASSERT_TRUE(player_->play_file(song_));
  ASSERT_TRUE(player_->stop());
  auto after = player_->seek(10.0);
  ASSERT_FALSE(after);
  EXPECT_EQ(after.error(), AudioError::playback("No current file to seek"));
}

TEST_F(PlayerTest, ErrorsFailedPlayLeavesThePlayerStopped) {
  ASSERT_TRUE(player_->play_file(song_));
  const auto missing = player_->play_file(dir_.path() / "missing.mp3");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), AudioErrorKind::Io);
  EXPECT_TRUE(player_->is_finished());
  EXPECT_EQ(player_->position(), 0.0);
  EXPECT_FALSE(player_->seek(1.0)); // no current file any more
}

TEST_F(PlayerTest, ErrorsUndecodableBytesAreAPlaybackError) {
  const auto clip = dir_.write("clip.mp4", std::string(4096, 'x'));
  const auto result = player_->play_file(clip);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(), "Playback error: Unrecognized audio format");
  EXPECT_TRUE(player_->is_finished());
}

TEST_F(PlayerTest, ErrorsFailedSeekAndCrossfadeLeaveTheSongPlaying) {
  ASSERT_TRUE(player_->play_file(song_));
  clock_.advance(2s);
  std::filesystem::remove(song_);
  const auto seek = player_->seek(0.5);
  ASSERT_FALSE(seek);
  EXPECT_EQ(seek.error().kind(), AudioErrorKind::Io);
  EXPECT_DOUBLE_EQ(player_->position(), 2.0);
  EXPECT_FALSE(player_->is_finished());
  EXPECT_EQ(pull_frame(), (std::pair{0.5f, 0.25f}));
  const auto fade = player_->crossfade_to(dir_.path() / "notes.txt", 1.0);
  ASSERT_FALSE(fade);
  EXPECT_EQ(fade.error().message(), "Playback error: Unsupported file format: txt");
  EXPECT_EQ(pull_frame(), (std::pair{0.5f, 0.25f}));
}

TEST_F(PlayerTest, ErrorsHostileFilesFailAtOnceAndTheNextSongPlays) {
  // In a child with a deadline and a memory ceiling, so a player that waits on the FIFO or
  // reads /dev/zero without end fails the test instead of hanging it.
  const auto zero = dir_.path() / "zero.mp3";
  std::filesystem::create_symlink("/dev/zero", zero);
  const auto fifo = dir_.path() / "fifo.mp3";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  const auto big = dir_.write("big.mp3", "");
  std::filesystem::resize_file(big, (std::uintmax_t{1} << 30) + 1);
  const auto lines = support::testing::run_bounded([&] {
    std::vector<std::string> out;
    for (const auto& path : {zero, fifo, big}) {
      const auto result = player_->play_file(path);
      out.push_back(result ? "played" : result.error().message());
    }
    out.push_back(player_->play_file(song_) && !player_->is_finished() &&
                          pull_frame() == std::pair{0.5f, 0.25f}
                      ? "song plays"
                      : "song silent");
    return out;
  });
  ASSERT_TRUE(lines) << "the player waited, or took memory without end";
  EXPECT_EQ(*lines, (std::vector<std::string>{
                        "Playback error: Not a regular file: " + zero.string(),
                        "Playback error: Not a regular file: " + fifo.string(),
                        "Playback error: File larger than 1 GiB: " + big.string(),
                        "song plays",
                    }));
}

TEST_F(PlayerTest, ErrorsNoQueueIsAPlaybackErrorWithTheOutputsText) {
  null_->fail_queue_creation("queue refused");
  const auto result = player_->play_file(song_);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), AudioError::playback("queue refused"));
}

TEST(PlayerDeviceTest, PlaysAnMp3ThroughTheDummyDriverToItsEnd) {
  with_driver("dummy", [] {
    auto player = Player::create();
    ASSERT_TRUE(player) << player.error().message();
    TempDir dir;
    const auto path = dir.write("sine.mp3", testing::read_file(testing::mp3_fixture_path()));
    const auto source = player->play_file(path);
    ASSERT_TRUE(source) << source.error().message();
    EXPECT_FALSE(player->is_finished());
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!player->is_finished() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(player->is_finished());
    EXPECT_GT(player->position(), 0.3);
  });
}

TEST(PlayerDeviceTest, ErrorsCreateFailsWithTheOutputsTextWhenNoDeviceOpens) {
  with_driver("no_such_driver", [] {
    ::testing::internal::CaptureStderr();
    const auto player = Player::create();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    ASSERT_FALSE(player);
    EXPECT_EQ(player.error().kind(), AudioErrorKind::Playback);
    EXPECT_FALSE(player.error().detail().empty());
    // The default-constructed player stays usable without a device.
    Player fallback;
    EXPECT_TRUE(fallback.is_finished());
    EXPECT_EQ(fallback.position(), 0.0);
  });
}

} // namespace
} // namespace corvella::audio
