// The audio loop with the real player (on SDL's dummy driver where no device exists), driven end
// to end through the dispatcher as the page drives it. The loop runs on the test's thread, pass
// by pass between the calls, as the audio thread would run it.
#include "cdg_song.h"
#include "corvella/audio/testing/audio_fixtures.h"
#include "corvella/host/audio/audio_thread.h"
#include "corvella/host/audio/base64.h"
#include "corvella/support/json_reader.h"
#include "host_fixture.h"
#include "library_test_support.h"

#include <chrono>
#include <fstream>
#include <functional>
#include <thread>
#include <turbojpeg.h>

namespace corvella::host::testing {
namespace {

using namespace std::chrono_literals;

class AudioPlaybackTest : public HostFixture {
protected:
  AudioPlaybackTest() {
    // Three seconds of a quiet tone; the decoder goes by the bytes, the loader by the name.
    const std::vector<float> tone = audio::testing::sine(440.0, 44100, 3 * 44100, 0.1);
    std::vector<std::int16_t> pcm;
    for (const float s : tone) {
      pcm.push_back(static_cast<std::int16_t>(s * 32767.0F));
      pcm.push_back(static_cast<std::int16_t>(s * 32767.0F));
    }
    write(song_, audio::testing::make_wav(pcm, 2, 44100));
    write(temp_.path() / "song.cdg", red_then_blue_cdg());
    auto player = open_audio_player();
    EXPECT_TRUE(player.has_value()) << (player ? "" : player.error().message());
    if (player) {
      loop_.emplace(std::move(*player), take_audio_receiver(), AudioThreadCells::of(state_->audio),
                    state_->session, [this](std::string_view line) { lines_.emplace_back(line); });
    }
  }

  static void write(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }

  // The status poll's answer as a JSON object.
  support::json::Value info() {
    auto parsed = support::json::parse(ok("audio_get_info"));
    EXPECT_TRUE(parsed.has_value());
    return parsed.value_or(support::json::Value{});
  }
  static const support::json::Value& member(const support::json::Value& object,
                                            std::string_view key) {
    for (const auto& m : object.object()) {
      if (m.key == key) {
        return m.value;
      }
    }
    ADD_FAILURE() << "no key " << key;
    return object;
  }
  std::string state_text() { return member(info(), "state").string(); }
  double position() { return std::stod(member(info(), "position").number_text()); }

  // Applies the waiting commands, then runs one idle pass.
  void pass() {
    if (loop_) {
      while (loop_->run_once()) {
      }
    }
  }

  // Runs the loop until `done` holds, for up to ten seconds; a failure tells the last status.
  ::testing::AssertionResult eventually(const std::function<bool()>& done) {
    if (wait_until([&] {
          pass();
          return done();
        })) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "the status poll last answered " << ok("audio_get_info");
  }

  // The width and height of the frame's JPEG image.
  static std::pair<int, int> frame_size(const std::string& frame_json) {
    const auto bytes = base64_decode(frame_json.substr(1, frame_json.size() - 2));
    if (!bytes || bytes->size() < 2) {
      return {};
    }
    tjhandle handle = tjInitDecompress();
    int width = 0;
    int height = 0;
    int subsampling = 0;
    int colourspace = 0;
    (void)tjDecompressHeader3(handle, bytes->data(), bytes->size(), &width, &height, &subsampling,
                              &colourspace);
    tjDestroy(handle);
    return {width, height};
  }

  std::filesystem::path song_ = temp_.path() / "song.mp3";
  std::vector<std::string> lines_;
  std::optional<AudioLoop> loop_;
};

TEST_F(AudioPlaybackTest, PlaysASongWithGraphicsPausesSeeksAndStops) {
  ASSERT_TRUE(loop_.has_value());
  EXPECT_EQ(ok("audio_play_file", "{\"filePath\":" + json_string(song_.string()) + "}"), "null");
  ASSERT_TRUE(eventually([&] { return state_text() == "playing"; }));
  const support::json::Value playing = info();
  EXPECT_TRUE(member(playing, "has_cdg").boolean());
  EXPECT_EQ(member(playing, "cdg_duration").number_text(), "2.0");
  EXPECT_FALSE(member(playing, "is_finished").boolean());

  const std::string first = ok("audio_get_cdg_frame");
  EXPECT_EQ(frame_size(first), std::make_pair(300, 216));

  EXPECT_EQ(ok("audio_pause"), "null");
  ASSERT_TRUE(eventually([&] { return state_text() == "paused"; }));
  const double paused_at = position();
  // Real time has to pass to show that the clock stands: playing, 120 ms would move the position
  // by 0.12 s, twice the bound below.
  std::this_thread::sleep_for(120ms);
  pass();
  EXPECT_LT(position() - paused_at, 0.06) << "the clock stands while paused";

  EXPECT_EQ(ok("audio_seek", R"({"position":1.5})"), "null");
  ASSERT_TRUE(eventually([&] { return state_text() == "playing" && position() >= 1.5; }));
  const std::string blue = ok("audio_get_cdg_frame");
  EXPECT_EQ(frame_size(blue), std::make_pair(300, 216));
  EXPECT_NE(blue, first) << "the picture turned blue at one second";

  EXPECT_EQ(ok("audio_stop"), "null");
  ASSERT_TRUE(eventually([&] { return state_text() == "stopped" && position() == 0.0; }));
  EXPECT_EQ(ok("audio_get_cdg_frame"), "null");
  const support::json::Value stopped = info();
  EXPECT_FALSE(member(stopped, "has_cdg").boolean());
  EXPECT_TRUE(member(stopped, "is_finished").boolean());
  EXPECT_FALSE(member(stopped, "song_completed").boolean()) << "a stop is no end of a song";
  EXPECT_TRUE(lines_.empty());
}

} // namespace
} // namespace corvella::host::testing
