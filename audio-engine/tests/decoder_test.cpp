/*
 * Exercises open_decoder, which picks the format from raw bytes and returns an AudioSource of
 * interleaved float samples. The inputs are an MP3 fixture, WAV made in memory, and FLAC and Ogg
 * written with libsndfile. Helpers drain a source in odd-sized chunks and take one channel, so
 * that length, tone, level and skip position can be checked. Further cases cover skip with
 * out-of-range durations and MP3 bytes that have been overwritten. Byte strings that hold no audio
 * must fail with one fixed text and print nothing.
 */
#include "corvella/audio/decoder.h"

#include "corvella/audio/testing/audio_fixtures.h"
#include "temp_dir.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <sndfile.h>

namespace corvella::audio {
namespace {

using testing::make_wav;
using testing::measured_frequency;
using testing::read_file;

// Reads until one read returns fewer samples than asked, which is taken as the end. A source
// ending exactly on a chunk boundary costs one more read that returns 0.
std::vector<float> drain(AudioSource& source) {
  std::vector<float> out;
  std::vector<float> chunk(777); // not a multiple of any frame size
  while (true) {
    const std::size_t n = source.read(chunk);
    out.insert(out.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n));
    if (n < chunk.size()) {
      return out;
    }
  }
}

// Keeps every even-indexed sample, which is the first channel of interleaved stereo.
std::vector<float> left_channel(const std::vector<float>& stereo) {
  std::vector<float> out;
  for (std::size_t i = 0; i < stereo.size(); i += 2) {
    out.push_back(stereo[i]);
  }
  return out;
}

// Writes `samples` with libsndfile in `format` to a file and gives its bytes.
std::vector<std::uint8_t> encode_with_sndfile(const std::vector<short>& samples, int channels,
                                              int rate, int format) {
  // The temporary folder is removed when dir goes out of scope, after read_file has copied the
  // bytes out.
  testing::TempDir dir;
  const auto path = (dir.path() / "clip").string();
  SF_INFO info{};
  info.channels = channels;
  info.samplerate = rate;
  info.format = format;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  // Uses EXPECT because ASSERT only works in functions returning void. The empty result then fails
  // the caller's ASSERT_FALSE(bytes.empty()).
  EXPECT_NE(f, nullptr) << sf_strerror(nullptr);
  if (f == nullptr) {
    return {};
  }
  // libsndfile counts samples here, not frames, so the interleaved vector's size is passed as is.
  sf_write_short(f, samples.data(), static_cast<sf_count_t>(samples.size()));
  sf_close(f);
  return read_file(path);
}

TEST(DecoderTest, Mp3FixtureDecodesGaplessAtItsFormat) {
  auto decoder = open_decoder(read_file(testing::mp3_fixture_path()));
  ASSERT_TRUE(decoder) << decoder.error().message();
  EXPECT_EQ((*decoder)->channels(), 2);
  EXPECT_EQ((*decoder)->sample_rate(), 44100u);
  const auto samples = drain(**decoder);
  // The fixture is half a second of stereo at 44,100 Hz, and this must be exact: 22,050 frames
  // with none added at either end.
  EXPECT_EQ(samples.size(), 2u * 22050u);
  const auto left = left_channel(samples);
  // The window from sample 2,000 to 20,000 of the left channel keeps away from the edges. The tone
  // must measure 441 Hz within 1 Hz.
  EXPECT_NEAR(measured_frequency(std::span(left).subspan(2000, 18000), 44100), 441.0, 1.0);
  float peak_left = 0.0f;
  float peak_right = 0.0f;
  for (std::size_t i = 0; i < samples.size(); i += 2) {
    peak_left = std::max(peak_left, std::abs(samples[i]));
    peak_right = std::max(peak_right, std::abs(samples[i + 1]));
  }
  // Different peaks per side (0.5 left, 0.25 right) show that the channels are neither swapped nor
  // mixed.
  EXPECT_NEAR(peak_left, 0.5f, 0.05f);
  EXPECT_NEAR(peak_right, 0.25f, 0.05f);
}

TEST(DecoderTest, Mp3SkipDropsTheFirstSecondsExactly) {
  const auto bytes = read_file(testing::mp3_fixture_path());
  auto whole = open_decoder(bytes);
  ASSERT_TRUE(whole);
  const auto all = drain(**whole);
  auto skipped = open_decoder(bytes);
  ASSERT_TRUE(skipped);
  (*skipped)->skip(0.25); // 11,025 frames
  const auto rest = drain(**skipped);
  // Skipping 0.25 s × 44,100 = 11,025 frames leaves 2 × 11,025 = 22,050 fewer interleaved samples.
  ASSERT_EQ(rest.size(), all.size() - 2 * 11025);
  // Every 97th sample is compared with the unskipped decode at the shifted index. A skip landing
  // even one frame off would move the tone and fail the 1e-4 tolerance.
  for (std::size_t i = 0; i < rest.size(); i += 97) {
    ASSERT_NEAR(rest[i], all[i + 2 * 11025], 1e-4f) << i;
  }
}

TEST(DecoderTest, SkipOfOddDurationsIsSafe) {
  struct Case {
    double seconds;
    std::size_t frames_left;
  };
  // Negative and NaN durations skip nothing, so all 22,050 frames of the half-second clip remain.
  // Durations at or past the end, including 1e300 and infinity, must leave no frames.
  const Case cases[] = {
      {-3.0, 22050}, {std::numeric_limits<double>::quiet_NaN(), 22050}, {0.5, 0}, {10.0, 0},
      {1e300, 0},    {std::numeric_limits<double>::infinity(), 0},
  };
  // 22,050 mono frames at 44,100 Hz match the MP3 fixture's length, so one frames_left serves both
  // inputs.
  std::vector<std::int16_t> pcm(22050, 1000);
  for (const auto& c : cases) {
    for (const auto& bytes : {read_file(testing::mp3_fixture_path()), make_wav(pcm, 1, 44100)}) {
      auto decoder = open_decoder(bytes);
      ASSERT_TRUE(decoder);
      (*decoder)->skip(c.seconds);
      // Frames are turned into samples with the decoder's own channel count: 2 for the MP3 and 1
      // for the WAV.
      EXPECT_EQ(drain(**decoder).size(), c.frames_left * (*decoder)->channels()) << c.seconds;
    }
  }
}

// A stretch of an MP3 is overwritten (with zeros, or with seeded noise that holds false frame
// syncs); decoding skips the damage and goes on to the song's real end, and a song damaged up
// to its end still ends.
TEST(DecoderTest, DamagedMp3PlaysPastTheDamage) {
  const auto intact = read_file(testing::noisy_mp3_fixture_path());
  auto reference = open_decoder(intact);
  ASSERT_TRUE(reference);
  const double full = static_cast<double>(drain(**reference).size());
  // full counts samples: 3 s × 44,100 frames × 2 channels = 264,600.
  ASSERT_EQ(full, 2.0 * 3 * 44100); // 3 s of stereo
  // Damage starts a third of the way into the file by bytes, so the "to the end" cases should play
  // roughly the first third of the song.
  const std::size_t third = intact.size() / 3;
  struct Case {
    const char* label;
    std::size_t length; // bytes overwritten from one third on
    bool noise;
    double at_least; // share of the intact length played
    double at_most;
  };
  const Case cases[] = {
      {"1,000 zeros", 1000, false, 0.9, 1.0},
      {"1,000 noise bytes", 1000, true, 0.9, 1.0},
      {"zeros to the end", intact.size(), false, 0.25, 0.4},
      {"noise to the end", intact.size(), true, 0.25, 0.45},
  };
  for (const auto& c : cases) {
    auto damaged = intact;
    // A linear congruential step seeded with 99 gives the same noise on every run, and its top
    // byte is written.
    std::uint32_t x = 99;
    // The min keeps the "to the end" cases, whose length is the whole file size, inside the
    // vector.
    for (std::size_t i = third; i < std::min(third + c.length, damaged.size()); ++i) {
      x = x * 1664525u + 1013904223u;
      damaged[i] = c.noise ? static_cast<std::uint8_t>(x >> 24) : 0;
    }
    auto decoder = open_decoder(damaged);
    ASSERT_TRUE(decoder) << c.label;
    const double played = static_cast<double>(drain(**decoder).size()) / full;
    EXPECT_GE(played, c.at_least) << c.label;
    EXPECT_LE(played, c.at_most) << c.label;
  }
}

TEST(DecoderTest, WavDecodesToScaledSamples) {
  // Each value is divided by 32,768, so 16,384 gives 0.5, −32,768 gives −1.0 and 32,767 gives just
  // under 1. With two channels these are three frames.
  const std::vector<std::int16_t> pcm = {0, 16384, -32768, 32767, 1, -1};
  auto decoder = open_decoder(make_wav(pcm, 2, 22050));
  ASSERT_TRUE(decoder) << decoder.error().message();
  EXPECT_EQ((*decoder)->channels(), 2);
  EXPECT_EQ((*decoder)->sample_rate(), 22050u);
  EXPECT_EQ(drain(**decoder), (std::vector<float>{0.0f, 0.5f, -1.0f, 32767.0f / 32768.0f,
                                                  1.0f / 32768.0f, -1.0f / 32768.0f}));
}

TEST(DecoderTest, WavSkipIsFrameAccurate) {
  // Sample i holds the value i, so the first value after a skip shows where the skip landed.
  std::vector<std::int16_t> pcm(1000);
  for (int i = 0; i < 1000; ++i) {
    pcm[i] = static_cast<std::int16_t>(i);
  }
  auto decoder = open_decoder(make_wav(pcm, 1, 1000));
  ASSERT_TRUE(decoder);
  (*decoder)->skip(0.25);
  // 0.25 s at a 1,000 Hz rate is 250 frames. That leaves 750, and the first is the value 250
  // scaled by 1/32,768.
  const auto rest = drain(**decoder);
  ASSERT_EQ(rest.size(), 750u);
  EXPECT_EQ(rest.front(), 250.0f / 32768.0f);
}

TEST(DecoderTest, FlacAndOggAreRecognisedFromTheBytes) {
  // 4,410 stereo frames is 0.1 s at 44,100 Hz. Using i / 2 gives both channels of a frame the same
  // sine sample.
  std::vector<short> pcm(2 * 4410);
  for (std::size_t i = 0; i < pcm.size(); ++i) {
    pcm[i] = static_cast<short>(8000.0 * std::sin(static_cast<double>(i / 2) * 0.0628));
  }
  for (int format : {SF_FORMAT_FLAC | SF_FORMAT_PCM_16, SF_FORMAT_OGG | SF_FORMAT_VORBIS}) {
    const auto bytes = encode_with_sndfile(pcm, 2, 44100, format);
    ASSERT_FALSE(bytes.empty());
    auto decoder = open_decoder(bytes);
    ASSERT_TRUE(decoder) << format << ": " << decoder.error().message();
    EXPECT_EQ((*decoder)->channels(), 2);
    EXPECT_EQ((*decoder)->sample_rate(), 44100u);
    // The decoded length may differ from the input's 4,410 frames by up to 1,024 frames for either
    // codec.
    EXPECT_NEAR(static_cast<double>(drain(**decoder).size()), 2.0 * 4410, 2.0 * 1024) << format;
  }
}

TEST(DecoderErrorTest, BytesWithoutAudioAreRefusedWithATextAndNoOutput) {
  // Begins like an ISO media "ftyp" box and is padded to 4 KiB with filler, so it carries a known
  // container header but no audio it should accept.
  std::vector<std::uint8_t> mp4 = {0, 0, 0, 0x20, 'f', 't', 'y', 'p', 'i', 's', 'o', 'm'};
  mp4.resize(4096, 0x11);
  std::vector<std::uint8_t> noise(8192);
  // A multiply-and-shift gives fixed pseudo-random bytes for the noise case.
  for (std::size_t i = 0; i < noise.size(); ++i) {
    noise[i] = static_cast<std::uint8_t>((i * 7919u + 13u) >> 3);
  }
  auto truncated = read_file(testing::mp3_fixture_path());
  truncated.resize(3); // "ID3" and nothing else
  const std::vector<std::vector<std::uint8_t>> cases = {
      {}, testing::bytes_of("just some text, not audio"), mp4, noise, truncated};
  for (const auto& bytes : cases) {
    ::testing::internal::CaptureStderr();
    auto decoder = open_decoder(bytes);
    const std::string printed = ::testing::internal::GetCapturedStderr();
    ASSERT_FALSE(decoder) << bytes.size();
    // Every refusal, whatever the input, carries this one text.
    EXPECT_EQ(decoder.error().message(), "Unrecognized audio format");
    EXPECT_EQ(printed, "");
  }
}

} // namespace
} // namespace corvella::audio
