/*
 * Tests start_shared_state, which starts the audio thread through the AudioThreadStart hooks and
 * then reads the catalog. The fixture's hooks open a FakeAudioPlayer that shares script_, collect
 * written lines under a mutex, and run run_audio_thread on a jthread the fixture owns. The fixture
 * then builds a Dispatcher and its bridge handler on the resulting state, so tests send commands
 * as the main window does.
 */
#include "corvella/host/startup/startup_state.h"

#include "corvella/catalog/connection.h"
#include "corvella/host/library/app_settings.h"
#include "corvella/host/shell/dispatch_handler.h"
#include "corvella/support/testing/temp_dir.h"
#include "fakes/fake_audio_player.h"
#include "fakes/fake_window_facility.h"
#include "fakes/recording_event_sink.h"

#include <chrono>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace corvella::host {
namespace {

using namespace std::chrono_literals;

// Start-up's state wired to the dispatcher and its bridge handler as the program wires them.
// The audio thread runs the program's loop over a fake player, on a thread the test can end
// (the real player is driven by the audio playback test and the program's smoke test).
class StartupStateTest : public ::testing::Test {
protected:
  // Joins the thread in the destructor body, before any member is destroyed.
  ~StartupStateTest() override { end_audio_thread(); }

  // The joinable check lets a test end the thread early and the destructor call this again.
  void end_audio_thread() {
    audio_thread_.request_stop();
    if (audio_thread_.joinable()) {
      audio_thread_.join();
    }
  }

  // Order matters: state_ is built from init_ only after the spawn hook has run, the dispatcher
  // refers to *state_, and the handler to *dispatcher_. The scheduler given to the dispatcher
  // drops every function passed to it.
  void start(const std::filesystem::path& db_path) {
    init_ = start_shared_state(
        db_path,
        AudioThreadStart{
            .open_player =
                [script = script_] {
                  return std::expected<std::unique_ptr<AudioPlayer>, audio::AudioError>(
                      std::make_unique<testing::FakeAudioPlayer>(script));
                },
            .write_line =
                [this](std::string_view line) {
                  std::lock_guard lock(lines_mutex_);
                  lines_.emplace_back(line);
                },
            .spawn = [this](AudioThreadParts parts) { return run_joinable(std::move(parts)); },
        });
    state_.emplace(std::move(init_));
    dispatcher_.emplace(*state_, AppHandle(events_, windows_), [](std::function<void()>) {});
    handler_ = dispatch_handler(*dispatcher_);
  }

  // Always reports success. The jthread hands its stop token to the loop, so request_stop ends it.
  std::expected<void, std::string> run_joinable(AudioThreadParts parts) {
    audio_thread_ = std::jthread([parts = std::move(parts)](std::stop_token stop) mutable {
      run_audio_thread(std::move(parts), std::move(stop));
    });
    return {};
  }

  // A call from the main window's page, answered before the handler returns.
  CommandAnswer call(std::string_view name, std::string_view args = "{}") {
    // Starts as an error so that a handler that never answers shows "no answer". Only an answer
    // given before the handler returns is seen.
    CommandAnswer answer = std::unexpected(std::string("no answer"));
    EXPECT_TRUE(handler_(name, args, "main", [&](CommandAnswer a) { answer = std::move(a); }));
    return answer;
  }

  // Polls "audio_get_info" until its answer holds `part` (for a few seconds at most).
  bool info_shows(std::string_view part) {
    // 500 tries, 10 ms apart, wait about five seconds before giving up.
    for (int i = 0; i < 500; ++i) {
      if (call("audio_get_info").value_or("").find(part) != std::string::npos) {
        return true;
      }
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  std::vector<std::string> lines() {
    std::lock_guard lock(lines_mutex_);
    return lines_;
  }

  support::testing::TempDir temp_;
  std::shared_ptr<testing::FakePlayerScript> script_ =
      std::make_shared<testing::FakePlayerScript>();
  SharedStateInit init_;
  std::optional<SharedState> state_;
  testing::RecordingEventSink events_;
  testing::FakeWindowFacility windows_;
  std::optional<Dispatcher> dispatcher_;
  CommandHandler handler_;
  std::mutex lines_mutex_;
  std::vector<std::string> lines_; // guarded by lines_mutex_
  std::jthread audio_thread_;
};

// Info is read at once, while commands reach the player on its thread, hence the polling. After
// the join the script shows volume, pause and stop in order. Auto-advance changes the info but
// never calls the player, and no lines are written.
TEST_F(StartupStateTest, AudioCommandsReachTheRunningThreadAndInfoAnswersFromItsCells) {
  start(temp_.path() / kCatalogFileName);
  EXPECT_EQ(call("audio_get_info"),
            R"({"state":"stopped","position":0.0,"volume":1.0,"pitch":0.0,"tempo":1.0,)"
            R"("is_finished":true,"has_cdg":false,"cdg_duration":0.0,"auto_advance":true,)"
            R"("song_completed":false,"play_error":null,"stage_playback":"stopped",)"
            R"("stage_request_id":null})");
  EXPECT_EQ(call("audio_set_volume", R"({"volume":0.25})"), "null");
  EXPECT_EQ(call("audio_pause"), "null");
  EXPECT_TRUE(info_shows(R"({"state":"paused","position":0.0,"volume":0.25,)"));
  EXPECT_EQ(call("audio_stop"), "null");
  EXPECT_TRUE(info_shows(R"({"state":"stopped",)"));
  EXPECT_EQ(call("audio_set_auto_advance", R"({"enabled":false})"), "null");
  EXPECT_TRUE(info_shows(R"("auto_advance":false)"));
  end_audio_thread();
  EXPECT_EQ(script_->calls, (std::vector<std::string>{"volume 0.25", "pause", "stop"}));
  EXPECT_EQ(lines(), std::vector<std::string>{});
}

// The saved folder is loaded into the watcher state with no watcher created. The session has two
// owners: the state and the running audio thread.
TEST_F(StartupStateTest, TheSavedFolderIsKnownFromTheStartButNotWatched) {
  const std::filesystem::path db_path = temp_.path() / kCatalogFileName;
  {
    auto db = catalog::Connection::open(db_path.string());
    ASSERT_TRUE(db.has_value());
    ASSERT_TRUE(save_library_path_to_conn(*db, "/music/karaoke").has_value());
  }
  start(db_path);
  EXPECT_EQ(state_->library_watcher.lock()->library_path,
            std::optional<std::filesystem::path>("/music/karaoke"));
  EXPECT_EQ(state_->library_watcher.lock()->watcher, nullptr) << "known, not watched";
  EXPECT_TRUE(state_->break_tracks.lock()->playlist.tracks.empty());
  EXPECT_EQ(state_->session.use_count(), 2) << "one reference for the registry, one for the thread";
}

// The threadsafe style re-runs the test binary for the death check. A failed spawn exits with code
// 101 and that one line. No catalog file appears, because the spawn comes before the catalog is
// opened.
TEST(StartupStateDeathTest, AnAudioThreadThatCannotStartIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  support::testing::TempDir temp;
  const auto cannot_start = [](AudioThreadParts) -> std::expected<void, std::string> {
    return std::unexpected(std::string("Resource temporarily unavailable"));
  };
  const std::filesystem::path db_path = temp.path() / kCatalogFileName;
  EXPECT_EXIT((void)start_shared_state(db_path, AudioThreadStart{.spawn = cannot_start}),
              ::testing::ExitedWithCode(101),
              ::testing::Eq("fatal error: failed to spawn thread: Resource temporarily "
                            "unavailable\n"));
  EXPECT_FALSE(std::filesystem::exists(db_path)) << "the catalog is read after the thread starts";
}

} // namespace
} // namespace corvella::host
