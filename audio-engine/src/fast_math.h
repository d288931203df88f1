// Branch-free float approximations of atan2, sin and cos for the phase vocoder's per-bin
// loops, written so the compiler can vectorise them. Accuracy (checked by the tests): atan2
// within 1e-6 rad, sin and cos within 1e-6 for |x| <= 2,000 (the vocoder's phases stay
// within a few hundred radians).
#pragma once

#include <cstdint>
#include <numbers>

namespace corvella::audio::detail {

inline constexpr float kPiF = std::numbers::pi_v<float>;

// Rounds to the nearest whole number (halves to even) for |x| < 2^22, without a library call.
inline float round_near(float x) {
  constexpr float kMagic = 12582912.0f; // 1.5 * 2^23
  return (x + kMagic) - kMagic;
}

// p wrapped into [-pi, pi].
inline float wrap_pi(float p) {
  constexpr float kInvTwoPi = 1.0f / (2.0f * kPiF);
  return p - (2.0f * kPiF) * round_near(p * kInvTwoPi);
}

inline float fast_atan2(float y, float x) {
  const float ax = x < 0.0f ? -x : x;
  const float ay = y < 0.0f ? -y : y;
  const float mx = ax > ay ? ax : ay;
  const float mn = ax > ay ? ay : ax;
  const float a = mn / (mx > 0.0f ? mx : 1.0f);
  const float s = a * a;
  // Minimax odd polynomial for atan on [0, 1].
  float r = -0.0040540580f;
  r = r * s + 0.0218612288f;
  r = r * s - 0.0559098861f;
  r = r * s + 0.0964200441f;
  r = r * s - 0.1390853351f;
  r = r * s + 0.1994653599f;
  r = r * s - 0.3332985605f;
  r = r * s + 0.9999993329f;
  r *= a;
  r = ay > ax ? 0.5f * kPiF - r : r;
  r = x < 0.0f ? kPiF - r : r;
  return y < 0.0f ? -r : r;
}

// sin and cos of x by reduction to [-pi/4, pi/4] and short polynomials.
inline void fast_sincos(float x, float& sin_out, float& cos_out) {
  constexpr float kTwoOverPi = 2.0f / kPiF;
  const float q = round_near(x * kTwoOverPi);
  // pi/2 split in two parts keeps the reduction accurate.
  const float r = (x - q * 1.5703125f) - q * 4.83826794897e-4f;
  const float r2 = r * r;
  const float s =
      r + r * r2 * (-1.6666654611e-1f + r2 * (8.3321608736e-3f + r2 * -1.9515295891e-4f));
  const float c =
      1.0f + r2 * (-0.5f + r2 * (4.166664568298827e-2f +
                                 r2 * (-1.388731625493765e-3f + r2 * 2.443315711809948e-5f)));
  const auto quadrant = static_cast<std::int32_t>(q) & 3;
  const float sin_v = (quadrant & 1) ? c : s;
  const float cos_v = (quadrant & 1) ? s : c;
  sin_out = (quadrant & 2) ? -sin_v : sin_v;
  cos_out = ((quadrant + 1) & 2) ? -cos_v : cos_v;
}

} // namespace corvella::audio::detail
