// Audio fixtures made in code: sine waves, an in-memory source over a vector of samples, and a
// 16-bit PCM WAV file image; a scoped choice of SDL audio driver; and the paths of the committed
// mp3 fixtures (CORVELLA_AUDIO_TEST_DATA, set by the corvella_audio_testing target).
#pragma once

#include "corvella/audio/audio_source.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numbers>
#include <span>
#include <stdlib.h>
#include <string>
#include <vector>

namespace corvella::audio::testing {

// Runs `body` with SDL_AUDIODRIVER set to `driver`, restoring the previous value.
template <class F> void with_driver(const char* driver, F body) {
  const char* old = std::getenv("SDL_AUDIODRIVER");
  const std::string saved = old ? old : "";
  ::setenv("SDL_AUDIODRIVER", driver, 1);
  body();
  if (old) {
    ::setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
  } else {
    ::unsetenv("SDL_AUDIODRIVER");
  }
}


// A source handing out `samples` (interleaved) once.
class VectorSource final : public AudioSource {
public:
  VectorSource(std::vector<float> samples, std::uint16_t channels, std::uint32_t rate)
      : samples_(std::move(samples)), channels_(channels), rate_(rate) {}

  std::uint16_t channels() const override { return channels_; }
  std::uint32_t sample_rate() const override { return rate_; }
  std::size_t read(std::span<float> out) override {
    const std::size_t n = std::min(out.size(), samples_.size() - pos_);
    std::copy_n(samples_.data() + pos_, n, out.data());
    pos_ += n;
    return n;
  }
  [[nodiscard]] std::size_t position() const { return pos_; }

private:
  std::vector<float> samples_;
  std::uint16_t channels_;
  std::uint32_t rate_;
  std::size_t pos_ = 0;
};

// `frames` samples of a sine of `hz` at `rate`, amplitude `amp`.
inline std::vector<float> sine(double hz, std::uint32_t rate, std::size_t frames,
                               double amp = 0.5) {
  std::vector<float> out(frames);
  for (std::size_t i = 0; i < frames; ++i) {
    out[i] = static_cast<float>(
        amp * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / rate));
  }
  return out;
}

// Interleaves equal-length channels.
inline std::vector<float> interleave(const std::vector<float>& left,
                                     const std::vector<float>& right) {
  std::vector<float> out;
  out.reserve(left.size() * 2);
  for (std::size_t i = 0; i < left.size(); ++i) {
    out.push_back(left[i]);
    out.push_back(right[i]);
  }
  return out;
}

// Frequency of a steady tone from its upward zero crossings, linearly interpolated.
inline double measured_frequency(std::span<const float> x, std::uint32_t rate) {
  double first = -1.0;
  double last = -1.0;
  int crossings = 0;
  for (std::size_t i = 1; i < x.size(); ++i) {
    if (x[i - 1] < 0.0f && x[i] >= 0.0f) {
      const double t = static_cast<double>(i - 1) + x[i - 1] / (x[i - 1] - x[i]);
      if (first < 0.0) {
        first = t;
      }
      last = t;
      ++crossings;
    }
  }
  if (crossings < 2) {
    return 0.0;
  }
  return (crossings - 1) * static_cast<double>(rate) / (last - first);
}

// A canonical 16-bit PCM WAV file image of interleaved `samples`.
inline std::vector<std::uint8_t> make_wav(std::span<const std::int16_t> samples,
                                          std::uint16_t channels, std::uint32_t rate) {
  const auto data_bytes = static_cast<std::uint32_t>(samples.size() * 2);
  std::vector<std::uint8_t> out(44 + std::size_t{data_bytes});
  std::size_t at = 0;
  auto text = [&](const char* t) {
    for (; *t != 0; ++t) {
      out[at++] = static_cast<std::uint8_t>(*t);
    }
  };
  auto u16 = [&](std::uint16_t v) {
    out[at++] = static_cast<std::uint8_t>(v);
    out[at++] = static_cast<std::uint8_t>(v >> 8);
  };
  auto u32 = [&](std::uint32_t v) {
    u16(static_cast<std::uint16_t>(v));
    u16(static_cast<std::uint16_t>(v >> 16));
  };
  text("RIFF");
  u32(36 + data_bytes);
  text("WAVEfmt ");
  u32(16);
  u16(1);
  u16(channels);
  u32(rate);
  u32(rate * channels * 2);
  u16(static_cast<std::uint16_t>(channels * 2));
  u16(16);
  text("data");
  u32(data_bytes);
  for (std::int16_t s : samples) {
    u16(static_cast<std::uint16_t>(s));
  }
  return out;
}

inline std::vector<std::uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::string mp3_fixture_path() {
  return std::string(CORVELLA_AUDIO_TEST_DATA) + "/sine_441_half_second.mp3";
}

inline std::string noisy_mp3_fixture_path() {
  return std::string(CORVELLA_AUDIO_TEST_DATA) + "/noisy_tones_3s_128k.mp3";
}

} // namespace corvella::audio::testing
