/*
 * Tests PitchTempoSource, which wraps an AudioSource and shifts pitch by semitones and tempo by a
 * ratio through a phase vocoder. It also tests the numeric helpers: the analysis and synthesis
 * windows, fast trigonometry, and bin interpolation in portable and AVX-512 forms. Sources are
 * built from a VectorSource at 44,100 Hz and drained in chunks. Cases cover the hop chosen from
 * tempo, output length per block, and the fixed latency at neutral settings. Further cases cover
 * measured frequency after pitch and tempo changes, stereo produced as a mono mix, and the inner
 * format being reported.
 */
#include "corvella/audio/pitch_tempo.h"

#include "bin_interpolation.h"
#include "corvella/audio/testing/audio_fixtures.h"
#include "fast_math.h"
#include "phase_vocoder.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <numbers>

namespace corvella::audio {
namespace {

using testing::interleave;
using testing::measured_frequency;
using testing::sine;
using testing::VectorSource;

constexpr std::uint32_t kRate = 44100;
// A full block of input yields one hop of output, 128 frames at tempo 1, so the cases below show
// kBlock is 128 frames.
constexpr std::size_t kBlock = PitchTempoSource::kBlockFrames;

// Same end rule as a plain drain: it stops on the first read shorter than the chunk.
std::vector<float> drain(PitchTempoSource& source) {
  std::vector<float> out;
  std::vector<float> chunk(1000);
  while (true) {
    const std::size_t n = source.read(chunk);
    out.insert(out.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n));
    if (n < chunk.size()) {
      return out;
    }
  }
}

// pitch is in semitones and tempo is a ratio; every source here runs at kRate.
PitchTempoSource make(std::vector<float> samples, std::uint16_t channels, float pitch,
                      float tempo) {
  return PitchTempoSource(std::make_unique<VectorSource>(std::move(samples), channels, kRate),
                          pitch, tempo);
}

TEST(PitchTempoWindowTest, AnalysisWindowHasTheFastCosineShape) {
  const auto& a = detail::analysis_window();
  // The 1,024-point window is zero at both ends, with its equal middle pair at 511 and 512 just
  // under 1.
  EXPECT_EQ(a[0], 0.0f);
  EXPECT_EQ(a[1023], 0.0f);
  EXPECT_NEAR(a[511], 0.9999977f, 2e-7f);
  EXPECT_EQ(a[511], a[512]);
  double sum = 0.0;
  for (float v : a) {
    sum += static_cast<double>(v) * v;
  }
  // The sum of squares and the synthesis value at 512 pin the exact values the fast-cosine window
  // must produce.
  EXPECT_NEAR(sum, 383.71, 0.01);
  EXPECT_NEAR(detail::synthesis_window()[512], 0.0026061f, 1e-7f);
  // x runs from −3 to 7 in steps of 0.01, and fast_cos must stay within 0.0011 of the library
  // cosine.
  for (int i = 0; i <= 1000; ++i) {
    const float x = static_cast<float>(i) * 0.01f - 3.0f;
    EXPECT_NEAR(detail::fast_cos(x), std::cos(x), 0.0011f) << x;
  }
}

TEST(PitchTempoWindowTest, FastTrigonometryIsCloseToTheLibrary) {
  double atan_error = 0.0;
  double sincos_error = 0.0;
  // The angles cover −π to just under π at radii 1 to 7, so atan2 sees many magnitudes. v spans
  // −2,000 to 2,000, which makes sincos reduce large arguments.
  for (int i = 0; i < 200000; ++i) {
    const double t = i / 200000.0 * 2.0 * std::numbers::pi - std::numbers::pi;
    const auto y = static_cast<float>(std::sin(t) * (1 + i % 7));
    const auto x = static_cast<float>(std::cos(t) * (1 + i % 7));
    atan_error = std::max(
        atan_error, std::abs(double{detail::fast_atan2(y, x)} - std::atan2(double{y}, double{x})));
    const auto v = static_cast<float>((i / 200000.0 - 0.5) * 4000.0);
    float s = 0.0f;
    float c = 0.0f;
    detail::fast_sincos(v, s, c);
    sincos_error = std::max(
        {sincos_error, std::abs(s - std::sin(double{v})), std::abs(c - std::cos(double{v}))});
  }
  EXPECT_LT(atan_error, 1e-6);
  EXPECT_LT(sincos_error, 1e-6);
  // atan2 of the origin is defined as 0 rather than NaN.
  EXPECT_EQ(detail::fast_atan2(0.0f, 0.0f), 0.0f);
  // 7 lies above π, so wrap_pi subtracts one 2π.
  EXPECT_NEAR(detail::wrap_pi(7.0f), 7.0f - 2.0f * std::numbers::pi_v<float>, 1e-6f);
}

// Ratios of the whole clamped range (five octaves either way), the player's +-6 semitones and
// the ones on the edges of the interpolation's fast path.
const float kRatios[] = {1.0f / 32.0f, 0.5f,       0.49f,      0.7071068f, 0.9438743f, 1.0f,
                         1.0594631f,   1.1892071f, 1.4142135f, 2.0f,       32.0f};

// Magnitudes from 0 to 40 and frequencies within half a bin of their index come from a linear
// congruential step seeded with 7. The same bins result on every run.
struct Bins {
  std::vector<float> magnitude = std::vector<float>(detail::kInterpolatedBins);
  std::vector<float> frequency = std::vector<float>(detail::kInterpolatedBins);
  Bins() {
    std::uint32_t x = 7;
    for (int k = 0; k < detail::kInterpolatedBins; ++k) {
      x = x * 1664525u + 1013904223u;
      magnitude[k] = static_cast<float>(x >> 8) / 16777216.0f * 40.0f;
      frequency[k] = static_cast<float>(k) + static_cast<float>(x >> 20) / 4096.0f - 0.5f;
    }
  }
};

using Interpolation = void (*)(const float*, const float*, float, float*, float*);

std::pair<std::vector<float>, std::vector<float>> interpolated(Interpolation fn, const Bins& in,
                                                               float ratio) {
  // Outputs start at −1, so any bin the function fails to write shows up.
  std::vector<float> mag(detail::kInterpolatedBins, -1.0f);
  std::vector<float> freq(detail::kInterpolatedBins, -1.0f);
  fn(in.magnitude.data(), in.frequency.data(), ratio, mag.data(), freq.data());
  return {mag, freq};
}

TEST(PitchTempoInterpolationTest, MovesBinsByTheRatio) {
  const Bins in;
  const auto [same_mag, same_freq] = interpolated(detail::interpolate_bins, in, 1.0f);
  // A ratio of 1 must return the input unchanged.
  EXPECT_EQ(same_mag, in.magnitude);
  EXPECT_EQ(same_freq, in.frequency);
  const auto [up_mag, up_freq] = interpolated(detail::interpolate_bins, in, 2.0f);
  // At ratio 2, output bin k reads input position k / 2: whole part i, and fraction 0 or 0.5
  // between neighbours. Frequencies are also doubled; for example k = 3 reads halfway between bins
  // 1 and 2.
  for (int k = 0; k < detail::kInterpolatedBins; ++k) {
    const int i = k / 2;
    const float f = (k % 2) * 0.5f;
    EXPECT_FLOAT_EQ(up_mag[k], in.magnitude[i] + f * (in.magnitude[i + 1] - in.magnitude[i]));
    EXPECT_FLOAT_EQ(up_freq[k],
                    2.0f * (in.frequency[i] + f * (in.frequency[i + 1] - in.frequency[i])));
  }
  const auto [down_mag, down_freq] = interpolated(detail::interpolate_bins, in, 0.5f);
  // At ratio 0.5, output 255 reads input 510 exactly. From 256 on, the position 512 or more lies
  // past the input, so the outputs are zero, as bin 511's frequency shows.
  EXPECT_EQ(down_mag[255], in.magnitude[510]);
  EXPECT_EQ(down_mag[256], 0.0f); // beyond the last bin
  EXPECT_EQ(down_freq[511], 0.0f);
}

TEST(PitchTempoInterpolationTest, ReadsOnlyTheBinsItAnnounces) {
  for (const float ratio : kRatios) {
    Bins in;
    // bins_read is how many leading input bins the ratio needs. NaN written past it would spread
    // into the output if any such bin were read, and both versions must give the clean result.
    const int read = detail::bins_read(ratio);
    ASSERT_LE(read, detail::kInterpolatedBins);
    const auto clean = interpolated(detail::interpolate_bins, in, ratio);
    std::fill(in.magnitude.begin() + read, in.magnitude.end(), std::nanf(""));
    std::fill(in.frequency.begin() + read, in.frequency.end(), std::nanf(""));
    EXPECT_EQ(interpolated(detail::interpolate_bins, in, ratio), clean) << ratio;
    EXPECT_EQ(interpolated(detail::interpolate_bins_portable, in, ratio), clean) << ratio;
  }
  // Of the 512 bins, only the first 431 are needed, leaving 81 unread.
  EXPECT_EQ(detail::bins_read(1.1892071f), 431); // +3 semitones: 81 bins never analysed
}

TEST(PitchTempoInterpolationTest, TheAvx512PathGivesThePortableBits) {
  if (!detail::avx512_supported()) {
    GTEST_SKIP() << "no AVX-512 here";
  }
  const Bins in;
  for (const float ratio : kRatios) {
    const auto portable = interpolated(detail::interpolate_bins_portable, in, ratio);
    const auto fast = interpolated(detail::interpolate_bins_avx512, in, ratio);
    // memcmp compares bit patterns, so NaN payloads or zero signs that differ count. The size
    // times 4 is the byte length of the floats.
    EXPECT_EQ(std::memcmp(portable.first.data(), fast.first.data(), portable.first.size() * 4), 0)
        << ratio;
    EXPECT_EQ(std::memcmp(portable.second.data(), fast.second.data(), portable.second.size() * 4),
              0)
        << ratio;
  }
}

// hop is 128 divided by the tempo, rounded: 128 / 1.05 = 121.9 gives 122, 128 / 1.1 = 116.4 gives
// 116, and 128 / 1.5 = 85.3 gives 85. Tempo is clamped to 0.5 to 2, and NaN becomes 1.
TEST(PitchTempoTest, HopFollowsTempoWithRoundingAndLimits) {
  struct Case {
    float tempo;
    float clamped;
    int hop;
  };
  const Case cases[] = {
      {1.0f, 1.0f, 128},  {1.05f, 1.05f, 122}, {1.1f, 1.1f, 116},
      {2.0f, 2.0f, 64},   {3.0f, 2.0f, 64},    {0.5f, 0.5f, 256},
      {0.25f, 0.5f, 256}, {1.5f, 1.5f, 85},    {std::numeric_limits<float>::quiet_NaN(), 1.0f, 128},
  };
  for (const auto& c : cases) {
    // An empty source is enough, since tempo and hop are fixed at construction.
    const auto source = make({}, 1, 0.0f, c.tempo);
    EXPECT_EQ(source.tempo(), c.clamped) << c.tempo;
    EXPECT_EQ(source.hop(), c.hop) << c.tempo;
  }
}

TEST(PitchTempoTest, OutputLengthIsOneHopPerFullBlock) {
  struct Case {
    std::uint16_t channels;
    float tempo;
    std::size_t frames;
    std::size_t expected;
  };
  const Case cases[] = {
      {1, 1.0f, 10 * kBlock, 10 * 128},
      {1, 2.0f, 10 * kBlock + 50, 10 * 64}, // the partial block is dropped
      {1, 0.5f, 40 * kBlock, 40 * 256},     // more than two refills
      {2, 1.0f, 10 * kBlock, 2 * 10 * 128},
      {2, 1.05f, 33 * kBlock + 127, 2 * 33 * 122},
      {1, 1.0f, 16 * kBlock, 16 * 128}, // exactly one refill
      {1, 1.0f, 17 * kBlock, 17 * 128},
      {1, 1.0f, kBlock - 1, 0}, // shorter than one block: nothing at all
      {2, 1.0f, 0, 0},
  };
  for (const auto& c : cases) {
    // A pitch of 3 semitones runs the shifting path while the length is checked.
    auto source = make(std::vector<float>(c.frames * c.channels, 0.25f), c.channels, 3.0f, c.tempo);
    EXPECT_EQ(drain(source).size(), c.expected) << c.channels << " " << c.tempo << " " << c.frames;
  }
}

TEST(PitchTempoTest, ShortSourceEndsOnTheFirstCall) {
  // 127 stereo frames fall short of one block. The first call ends the stream, and later calls
  // keep ending it.
  auto source = make(std::vector<float>(2 * 127, 0.5f), 2, 2.0f, 1.0f);
  EXPECT_EQ(source.next_sample(), std::nullopt);
  EXPECT_EQ(source.next_sample(), std::nullopt);
}

TEST(PitchTempoTest, NextSampleHandsOutTheSameStreamAsRead) {
  const auto input = sine(441.0, kRate, 20 * kBlock);
  // Same input and settings, so feeding sample by sample must give exactly the chunked stream.
  auto by_read = make(input, 1, 2.0f, 1.1f);
  auto by_sample = make(input, 1, 2.0f, 1.1f);
  const auto expected = drain(by_read);
  std::vector<float> got;
  while (auto s = by_sample.next_sample()) {
    got.push_back(*s);
  }
  EXPECT_EQ(got, expected);
}

TEST(PitchTempoTest, NeutralSettingsDelayTheInputByTheFixedLatency) {
  // A mix of tones, so the check is not fooled by a periodic coincidence.
  auto input = sine(220.0, kRate, 60 * kBlock, 0.4);
  // The second tone is added to the first, sample for sample.
  const auto second = sine(1234.5, kRate, input.size(), 0.2);
  for (std::size_t i = 0; i < input.size(); ++i) {
    input[i] += second[i];
  }
  auto source = make(input, 1, 0.0f, 1.0f);
  const auto out = drain(source);
  // At tempo 1 the output is as long as the input.
  ASSERT_EQ(out.size(), input.size());
  constexpr std::size_t lag = PitchTempoSource::kLatencyFrames;
  // 896 frames is seven 128-frame hops.
  static_assert(lag == 896);
  double worst = 0.0;
  for (std::size_t o = 0; o < lag; ++o) {
    worst = std::max(worst, std::abs(static_cast<double>(out[o])));
  }
  EXPECT_LT(worst, 1e-4); // before the first input sample arrives: silence
  worst = 0.0;
  for (std::size_t o = lag; o < out.size(); ++o) {
    // After the lag, the output must match the input shifted by 896 within 3e-3.
    worst = std::max(worst, std::abs(static_cast<double>(out[o]) - input[o - lag]));
  }
  EXPECT_LT(worst, 3e-3);
}

TEST(PitchTempoTest, PitchShiftMovesTheFrequencyByTheRatio) {
  struct Case {
    float pitch;
    double ratio;
  };
  // Semitones n give the ratio 2^(n / 12); 12 semitones is one octave, 2.0.
  const Case cases[] = {
      {12.0f, 2.0}, {3.0f, std::pow(2.0, 3.0 / 12.0)}, {-5.0f, std::pow(2.0, -5.0 / 12.0)}};
  const std::size_t frames = 200 * kBlock;
  for (const auto& c : cases) {
    auto source = make(sine(441.0, kRate, frames), 1, c.pitch, 1.0f);
    const auto out = drain(source);
    ASSERT_EQ(out.size(), frames) << c.pitch; // same length
    // 4,096 samples at each end are left out, so the start and the end do not skew the measured
    // frequency.
    const std::span middle(out.data() + 4096, out.size() - 8192);
    // The tolerance is 0.5 % of the expected frequency.
    EXPECT_NEAR(measured_frequency(middle, kRate), 441.0 * c.ratio, 441.0 * c.ratio * 0.005)
        << c.pitch;
  }
}

TEST(PitchTempoTest, TimeStretchKeepsTheFrequency) {
  const std::size_t frames = 100 * kBlock;
  auto source = make(sine(441.0, kRate, frames), 1, 0.0f, 0.5f);
  const auto out = drain(source);
  // Tempo 0.5 means a 256-frame hop, so the output is twice as long.
  ASSERT_EQ(out.size(), 2 * frames);
  const std::span middle(out.data() + 4096, out.size() - 8192);
  EXPECT_NEAR(measured_frequency(middle, kRate), 441.0, 441.0 * 0.005);
}

TEST(PitchTempoTest, StereoOutputHasEqualChannelsFromTheMonoMix) {
  const std::size_t frames = 30 * kBlock;
  // Left is 441 Hz at 0.6 and right is 700 Hz at 0.3. The mono reference is their average.
  const auto left = sine(441.0, kRate, frames, 0.6);
  const auto right = sine(700.0, kRate, frames, 0.3);
  std::vector<float> mono(frames);
  for (std::size_t i = 0; i < frames; ++i) {
    mono[i] = (left[i] + right[i]) * 0.5f;
  }
  auto stereo = make(interleave(left, right), 2, 3.0f, 1.1f);
  auto reference = make(mono, 1, 3.0f, 1.1f);
  EXPECT_EQ(stereo.channels(), 2);
  const auto out = drain(stereo);
  const auto expected = drain(reference);
  ASSERT_EQ(out.size(), 2 * expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // Both channels must equal each other and the mono reference bit for bit.
    ASSERT_EQ(out[2 * i], out[2 * i + 1]) << i;
    ASSERT_EQ(out[2 * i], expected[i]) << i;
  }
}

TEST(PitchTempoTest, ReportsTheInnerFormat) {
  // An empty inner source at 22,050 Hz is enough, since only the reported format is checked.
  auto source =
      PitchTempoSource(std::make_unique<VectorSource>(std::vector<float>{}, 2, 22050), 1.0f, 1.0f);
  EXPECT_EQ(source.channels(), 2);
  EXPECT_EQ(source.sample_rate(), 22050u);
}

} // namespace
} // namespace corvella::audio
