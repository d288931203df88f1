// Small helpers for the audio benchmark programs: CPU and wall timers, and a test signal.
#pragma once

#include <chrono>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <time.h>
#include <vector>

namespace corvella::audio::bench {

inline double thread_cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

inline double wall_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// `seconds` of 44.1 kHz stereo: a few tones with a slow vibrato and a little noise.
inline std::vector<float> music_like(double seconds, std::uint32_t rate = 44100) {
  const auto frames = static_cast<std::size_t>(seconds * rate);
  std::vector<float> out(frames * 2);
  std::uint32_t x = 12345;
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / rate;
    const double vib = 1.0 + 0.01 * std::sin(2 * std::numbers::pi * 5.0 * t);
    const double l = 0.3 * std::sin(2 * std::numbers::pi * 220.0 * vib * t) +
                     0.2 * std::sin(2 * std::numbers::pi * 330.0 * t) +
                     0.1 * std::sin(2 * std::numbers::pi * 1760.0 * t);
    x = x * 1664525u + 1013904223u;
    const double noise = (static_cast<double>(x >> 8) / 16777216.0 - 0.5) * 0.02;
    out[2 * i] = static_cast<float>(l + noise);
    out[2 * i + 1] = static_cast<float>(0.8 * l - noise);
  }
  return out;
}

} // namespace corvella::audio::bench
