/*
 * Tests the audio output layer: NullOutput and the SDL default output. NullOutput is a device the
 * test drives by calling pull for a number of frames, then reading back what it mixed. The SDL
 * default output is run under chosen SDL drivers. Queues made from a device play their sources in
 * order at their own volume, pause, stop and are summed together. They convert channels and rate
 * to the device and outlive it. The SDL cases check real-time pacing, a failure text with nothing
 * printed, and that standard error is not moved while a device opens.
 */
#include "corvella/audio/output/null_output.h"
#include "corvella/audio/output/sdl_output.h"
#include "corvella/audio/testing/audio_fixtures.h"
#include "corvella/support/log.h"
#include "temp_dir.h"

#include <chrono>
#include <gtest/gtest.h>
#include <mutex>
#include <stdlib.h>
#include <sys/stat.h>
#include <thread>

namespace corvella::audio::output {
namespace {

using audio::testing::VectorSource;
using audio::testing::with_driver;

// Interleaved sample i is (start + i) / 1024, so every value shows its position and its source.
// The defaults give stereo at 44,100 Hz starting from 1/1024.
std::unique_ptr<AudioSource> ramp(std::size_t frames, std::uint16_t channels = 2,
                                  std::uint32_t rate = 44100, float start = 1.0f) {
  std::vector<float> s(frames * channels);
  for (std::size_t i = 0; i < s.size(); ++i) {
    s[i] = (start + static_cast<float>(i)) / 1024.0f;
  }
  return std::make_unique<VectorSource>(std::move(s), channels, rate);
}

// Uses EXPECT because ASSERT only works in functions returning void.
std::unique_ptr<PlaybackQueue> queue_on(NullOutput& out) {
  auto q = out.create_queue();
  EXPECT_TRUE(q);
  return std::move(*q);
}

TEST(NullOutputTest, PlaysAppendedSourcesInOrderAtTheQueueVolume) {
  NullOutput out;
  auto q = queue_on(out);
  EXPECT_TRUE(q->empty());
  q->append(ramp(2));
  q->append(ramp(1, 2, 44100, 100.0f));
  EXPECT_FALSE(q->empty());
  // pull(2) asks for two frames, which is four samples of the first ramp's values 1 to 4.
  EXPECT_EQ(out.pull(2), (std::vector<float>{1 / 1024.f, 2 / 1024.f, 3 / 1024.f, 4 / 1024.f}));
  q->set_volume(0.5f);
  // At volume 0.5 the second ramp's values 100 and 101 become 50 and 50.5 over 1024. The rest of
  // the pull is silence because both sources are used up.
  EXPECT_EQ(out.pull(2), (std::vector<float>{50 / 1024.f, 50.5f / 1024.f, 0.0f, 0.0f}));
  EXPECT_TRUE(q->empty());
  // captured keeps everything pulled: two pulls of two stereo frames, eight samples.
  EXPECT_EQ(out.captured().size(), 8u);
}

TEST(NullOutputTest, PausedQueuesKeepTheirPlaceAndStopEmpties) {
  NullOutput out;
  auto q = queue_on(out);
  q->append(ramp(4));
  q->pause();
  // A paused queue gives silence and keeps its samples.
  EXPECT_EQ(out.pull(2), std::vector<float>(4, 0.0f));
  EXPECT_FALSE(q->empty());
  q->play();
  // After play, output resumes from the first sample, 1 and 2.
  EXPECT_EQ(out.pull(1), (std::vector<float>{1 / 1024.f, 2 / 1024.f}));
  q->stop();
  EXPECT_TRUE(q->empty());
  // stop discards the remaining three frames, so the next pull is silent.
  EXPECT_EQ(out.pull(1), std::vector<float>(2, 0.0f));
}

TEST(NullOutputTest, EmptinessIsNoticedOnlyOnceTheOutputHasPulled) {
  NullOutput out;
  auto q = queue_on(out);
  // A zero-frame source still counts as queued until a pull reaches it and finds it ended.
  q->append(ramp(0));
  EXPECT_FALSE(q->empty());
  (void)out.pull(1);
  EXPECT_TRUE(q->empty());
}

TEST(NullOutputTest, QueuesAreSummedAndDroppedQueuesFallSilent) {
  NullOutput out;
  auto a = queue_on(out);
  auto b = queue_on(out);
  a->append(ramp(8));
  b->append(ramp(8));
  b->set_volume(2.0f);
  // Both queues give 1 and 2 over 1024 for the first frame, and b is doubled: 1 + 2 = 3 and 2 + 4
  // = 6.
  EXPECT_EQ(out.pull(1), (std::vector<float>{3 / 1024.f, 6 / 1024.f}));
  b.reset();
  // With b dropped only a sounds, and its next frame is 3 and 4.
  EXPECT_EQ(out.pull(1), (std::vector<float>{3 / 1024.f, 4 / 1024.f}));
}

TEST(NullOutputTest, ConvertsChannelsAndRateToTheDevice) {
  // The device is stereo at 44,100 Hz and the source is one second of mono at 22,050 Hz.
  NullOutput out(2, 44100);
  auto q = queue_on(out);
  q->append(std::make_unique<VectorSource>(std::vector<float>(22050, 0.25f), 1, 22050));
  std::size_t frames = 0;
  // The 200,000-frame cap ends the loop even if the queue never empties.
  while (!q->empty() && frames < 200000) {
    (void)out.pull(1000);
    frames += 1000;
  }
  const auto& got = out.captured();
  std::size_t last = 0;
  for (std::size_t i = 0; i < got.size(); i += 2) {
    // Mono input must land identically on both device channels.
    EXPECT_EQ(got[i], got[i + 1]) << i;
    if (got[i] != 0.0f) {
      last = i / 2;
    }
  }
  // At twice the rate, one second of source should last to about frame 44,100, within 200 frames.
  EXPECT_NEAR(static_cast<double>(last), 44100.0, 200.0); // one second at the device rate
  // Frame 20,000 lies well inside the sound and must keep the source level of 0.25.
  EXPECT_NEAR(got[2 * 20000], 0.25f, 0.01f);
}

TEST(NullOutputTest, AQueueOutlivesItsDevice) {
  auto out = std::make_unique<NullOutput>();
  auto q = queue_on(*out);
  q->append(ramp(4));
  // The device is destroyed first; the later queue calls must still work, and the queue reports
  // empty.
  out.reset();
  q->set_volume(0.3f);
  q->stop();
  EXPECT_TRUE(q->empty());
}

TEST(NullOutputErrorTest, QueueCreationCanBeMadeToFail) {
  NullOutput out;
  // Makes the next create_queue fail with the given text.
  out.fail_queue_creation("no queue today");
  const auto q = out.create_queue();
  ASSERT_FALSE(q);
  EXPECT_EQ(q.error().message(), "no queue today");
}

TEST(SdlOutputTest, DummyDriverPullsFromQueuesInRealTime) {
  with_driver("dummy", [] {
    auto device = open_default_output();
    ASSERT_TRUE(device) << device.error().message();
    auto q = (*device)->create_queue();
    ASSERT_TRUE(q);
    (*q)->append(ramp(22050)); // 0.5 s
    // Half a second of audio is polled every 5 ms, with a 10-second deadline.
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + std::chrono::seconds(10);
    while (!(*q)->empty() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE((*q)->empty());
    // Played, not drained: the device may take a buffer or two ahead (23 ms each), no more.
    EXPECT_GE(took, std::chrono::milliseconds(350));
  });
}

TEST(SdlOutputErrorTest, NoDeviceGivesSdlsTextAndPrintsNothing) {
  // An unknown driver must produce a non-empty error text and nothing on standard error.
  with_driver("no_such_driver", [] {
    ::testing::internal::CaptureStderr();
    const auto device = open_default_output();
    const std::string printed = ::testing::internal::GetCapturedStderr();
    ASSERT_FALSE(device);
    EXPECT_FALSE(device.error().message().empty());
    EXPECT_EQ(printed, "");
  });
  // ALSA on a machine without sound hardware complains loudly on standard error; not here.
  // (Sound servers are left out: connecting may start one.)
  with_driver("alsa", [] {
    ::testing::internal::CaptureStderr();
    { const auto device = open_default_output(); }
    // The inner block closes the device before capture ends, so the checked output includes
    // closing.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  });
}

TEST(SdlOutputTest, StandardErrorStaysTheProcesssOwnWhileADeviceOpensAndCloses) {
  // Other threads write their lines while the audio thread opens its device, so standard error
  // is never pointed elsewhere; SDL's own words reach the logging facade. The disk driver logs
  // while it opens, which shows where standard error pointed at that moment.
  struct stat before {}; // standard error as the test captures it
  // The sink may be called from the audio thread as well as this one, so the list and counter are
  // guarded.
  std::mutex m;
  std::vector<std::string> logged;
  std::size_t moved = 0;
  // For each logged line, compares standard error's device and inode with those recorded once
  // capture began; any difference counts as moved.
  const auto previous = support::set_log_sink([&](support::LogLevel, std::string_view line) {
    struct stat now {};
    const bool same = ::fstat(STDERR_FILENO, &now) == 0 && now.st_dev == before.st_dev &&
                      now.st_ino == before.st_ino;
    std::lock_guard lock(m);
    logged.emplace_back(line);
    moved += same ? 0 : 1;
  });
  // The disk driver is pointed at a file inside the temporary folder.
  audio::testing::TempDir dir;
  ::setenv("SDL_DISKAUDIOFILE", (dir.path() / "out.raw").c_str(), 1);
  ::setenv("SDL_DISKAUDIODELAY", "1", 1);
  with_driver("disk", [&] {
    ::testing::internal::CaptureStderr();
    // Recorded after capture starts, so before names the capture file that standard error must
    // stay on.
    ASSERT_EQ(::fstat(STDERR_FILENO, &before), 0);
    {
      const auto device = open_default_output();
      EXPECT_TRUE(device) << device.error().message();
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  });
  ::unsetenv("SDL_DISKAUDIOFILE");
  ::unsetenv("SDL_DISKAUDIODELAY");
  // The previous sink is restored before the results are checked.
  support::set_log_sink(previous);
  // Locked in case a line is still arriving from another thread.
  std::lock_guard lock(m);
  EXPECT_FALSE(logged.empty());
  EXPECT_EQ(moved, 0u) << "standard error was redirected while SDL logged";
}

} // namespace
} // namespace corvella::audio::output
