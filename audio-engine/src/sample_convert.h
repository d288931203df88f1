// Conversion of decoded signed 16-bit samples to the floats every source hands out.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>

namespace corvella::audio::detail {

inline void s16_to_float(std::span<const std::int16_t> in, std::span<float> out) {
  for (std::size_t i = 0; i < in.size(); ++i) {
    out[i] = static_cast<float>(in[i]) * (1.0f / 32768.0f);
  }
}

// The whole number of frames in `seconds` at `rate`, for a skip: NaN and negative give 0, and
// values beyond what a frame count can hold give the largest count.
inline std::uint64_t frames_in(double seconds, std::uint32_t rate) {
  const double frames = seconds * static_cast<double>(rate);
  if (!(frames > 0.0)) {
    return 0;
  }
  constexpr double limit = 9.0e18; // below 2^63, so the cast is defined
  if (frames >= limit) {
    return static_cast<std::uint64_t>(limit);
  }
  return static_cast<std::uint64_t>(std::llround(frames));
}

} // namespace corvella::audio::detail
