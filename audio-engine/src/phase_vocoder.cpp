#include "phase_vocoder.h"

#include <cmath>
#include <mutex>
#include <numbers>

namespace corvella::audio::detail {
namespace {

std::mutex& planner_lock() {
  static std::mutex m;
  return m;
}

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
constexpr float kPi = std::numbers::pi_v<float>;
// Expected phase advance per bin over one analysis hop.
constexpr float kExpected = kTwoPi * static_cast<float>(kAnalysisHop) / static_cast<float>(kFrame);

float wrap_phase(float p) {
  return p - kTwoPi * std::nearbyint(p * (1.0f / kTwoPi));
}

} // namespace

float fast_cos(float x) {
  float t = x / kTwoPi;
  t = t - std::floor(t + 0.25f) - 0.25f;
  t = 16.0f * t * (std::fabs(t) - 0.5f);
  return t + 0.225f * t * (std::fabs(t) - 1.0f);
}

const std::array<float, kFrame>& analysis_window() {
  static const std::array<float, kFrame> window = [] {
    std::array<float, kFrame> w{};
    for (int i = 0; i < kFrame; ++i) {
      w[i] =
          0.5f - 0.5f * fast_cos(kTwoPi * static_cast<float>(i) / static_cast<float>(kFrame - 1));
    }
    return w;
  }();
  return window;
}

const std::array<float, kFrame>& synthesis_window() {
  static const std::array<float, kFrame> window = [] {
    const auto& a = analysis_window();
    float sum = 0.0f;
    for (float v : a) {
      sum += v * v;
    }
    std::array<float, kFrame> w{};
    for (int i = 0; i < kFrame; ++i) {
      w[i] = a[i] / sum;
    }
    return w;
  }();
  return window;
}

PhaseVocoderPlans::PhaseVocoderPlans(float* frame, float* spectrum) {
  std::lock_guard lock(planner_lock());
  auto* complex = reinterpret_cast<fftwf_complex*>(spectrum);
  forward = fftwf_plan_dft_r2c_1d(kFrame, frame, complex, FFTW_MEASURE);
  inverse = fftwf_plan_dft_c2r_1d(kFrame, complex, spectrum, FFTW_MEASURE);
}

PhaseVocoderPlans::~PhaseVocoderPlans() {
  std::lock_guard lock(planner_lock());
  fftwf_destroy_plan(forward);
  fftwf_destroy_plan(inverse);
}

void pitch_shift(const VocoderState& s, const PhaseVocoderPlans& plans, float ratio,
                 float synth_hop, float /*sample_rate*/) {
  // Frequencies are kept in bins, so the sample rate cancels out of every formula.
  fftwf_execute(plans.forward);
  float* spec = s.spectrum;

  // Analysis: magnitude and true frequency of each bin from its phase advance.
  for (int k = 0; k < kBins; ++k) {
    const float re = spec[2 * k];
    const float im = spec[2 * k + 1];
    s.magnitude[k] = std::sqrt(re * re + im * im);
    const float phase = std::atan2(im, re);
    float delta = phase - s.prev_phase[k];
    s.prev_phase[k] = phase;
    delta = wrap_phase(delta - static_cast<float>(k) * kExpected);
    s.frequency[k] = static_cast<float>(k) + delta / kExpected;
  }

  // Synthesis: each output bin takes the bins at k / ratio, interpolated linearly, with its
  // frequency scaled by the ratio; its phase advances over the synthesis hop.
  const float advance = kTwoPi * synth_hop / static_cast<float>(kFrame);
  const float scale = 1.0f / static_cast<float>(kFrame); // the inverse transform's gain
  for (int k = 0; k < kBins; ++k) {
    const float src = static_cast<float>(k) / ratio;
    float mag = 0.0f;
    float freq = 0.0f;
    if (src <= static_cast<float>(kBins - 1)) {
      const int i = static_cast<int>(src);
      const float f = src - static_cast<float>(i);
      const int j = i + 1 < kBins ? i + 1 : i;
      mag = s.magnitude[i] + f * (s.magnitude[j] - s.magnitude[i]);
      freq = (s.frequency[i] + f * (s.frequency[j] - s.frequency[i])) * ratio;
    }
    const float phase = wrap_phase(s.synth_phase[k] + freq * advance);
    s.synth_phase[k] = phase;
    spec[2 * k] = mag * scale * std::cos(phase);
    spec[2 * k + 1] = mag * scale * std::sin(phase);
  }
  spec[2 * kBins] = 0.0f; // Nyquist bin
  spec[2 * kBins + 1] = 0.0f;

  fftwf_execute(plans.inverse);
}

} // namespace corvella::audio::detail
