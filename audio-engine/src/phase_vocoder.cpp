#include "phase_vocoder.h"

#include "fast_math.h"

#include <atomic>
#include <cassert>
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
// Expected phase advance per bin over one analysis hop.
constexpr float kExpected = kTwoPi * static_cast<float>(kAnalysisHop) / static_cast<float>(kFrame);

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

namespace {

std::atomic<bool> plans_made{false};

// Measures the plans on scratch arrays laid out like a state's: the spectrum at the start of an
// fftwf_malloc block, the frame after it.
const PhaseVocoderPlans* make_plans() {
  std::lock_guard lock(planner_lock());
  float* scratch = static_cast<float*>(fftwf_malloc(3 * kFrame * sizeof(float)));
  float* spectrum = scratch;
  float* frame = scratch + 2 * kFrame;
  auto* complex = reinterpret_cast<fftwf_complex*>(spectrum);
  const auto* plans = new PhaseVocoderPlans{
      fftwf_plan_dft_r2c_1d(kFrame, frame, complex, FFTW_MEASURE | FFTW_DESTROY_INPUT),
      fftwf_plan_dft_c2r_1d(kFrame, complex, spectrum, FFTW_MEASURE)};
  fftwf_free(scratch);
  plans_made.store(true);
  return plans;
}

} // namespace

const PhaseVocoderPlans& shared_plans() {
  // Never destroyed: sources still playing on the mixing thread at exit may execute them.
  static const PhaseVocoderPlans* const plans = make_plans();
  return *plans;
}

bool shared_plans_made() {
  return plans_made.load();
}

// Built for AVX2 as well as the baseline; the loader picks the clone the processor runs.
__attribute__((target_clones("avx2", "default"))) void pitch_shift(const VocoderState& s,
                                                                   const PhaseVocoderPlans& plans,
                                                                   float ratio, float synth_hop,
                                                                   float /*sample_rate*/) {
  // Frequencies are kept in bins, so the sample rate cancels out of every formula. The trig
  // work sits in plain loops over all bins so that they vectorise; only the interpolation,
  // which reads neighbouring bins at k / ratio, is scalar.
  assert(fftwf_alignment_of(s.frame) == 0 && fftwf_alignment_of(s.spectrum) == 0);
  float* spec = s.spectrum;
  fftwf_execute_dft_r2c(plans.forward, s.frame, reinterpret_cast<fftwf_complex*>(spec));

  // Analysis: magnitude and true frequency of each bin from its phase advance.
  for (int k = 0; k < kBins; ++k) {
    const float re = spec[2 * k];
    const float im = spec[2 * k + 1];
    s.magnitude[k] = std::sqrt(re * re + im * im);
    const float phase = fast_atan2(im, re);
    const float delta = wrap_pi(phase - s.prev_phase[k] - static_cast<float>(k) * kExpected);
    s.prev_phase[k] = phase;
    s.frequency[k] = static_cast<float>(k) + delta * (1.0f / kExpected);
  }

  // Each output bin takes the bins at k / ratio, interpolated linearly, with its frequency
  // scaled by the ratio. The analysis frame is free now and holds the results.
  float* out_mag = s.frame;
  float* out_freq = s.frame + kBins;
  const float inv_ratio = 1.0f / ratio;
  for (int k = 0; k < kBins; ++k) {
    const float src = static_cast<float>(k) * inv_ratio;
    if (src > static_cast<float>(kBins - 1)) {
      out_mag[k] = 0.0f;
      out_freq[k] = 0.0f;
      continue;
    }
    const int i = static_cast<int>(src);
    const int j = i + 1 < kBins ? i + 1 : i;
    const float f = src - static_cast<float>(i);
    out_mag[k] = s.magnitude[i] + f * (s.magnitude[j] - s.magnitude[i]);
    out_freq[k] = (s.frequency[i] + f * (s.frequency[j] - s.frequency[i])) * ratio;
  }

  // Synthesis: each bin's phase advances over the synthesis hop.
  const float advance = 2.0f * kPiF * synth_hop / static_cast<float>(kFrame);
  const float scale = 1.0f / static_cast<float>(kFrame); // the inverse transform's gain
  for (int k = 0; k < kBins; ++k) {
    const float phase = wrap_pi(s.synth_phase[k] + out_freq[k] * advance);
    s.synth_phase[k] = phase;
    float sin_v = 0.0f;
    float cos_v = 0.0f;
    fast_sincos(phase, sin_v, cos_v);
    const float mag = out_mag[k] * scale;
    spec[2 * k] = mag * cos_v;
    spec[2 * k + 1] = mag * sin_v;
  }
  spec[2 * kBins] = 0.0f; // Nyquist bin
  spec[2 * kBins + 1] = 0.0f;

  fftwf_execute_dft_c2r(plans.inverse, reinterpret_cast<fftwf_complex*>(spec), spec);
}

} // namespace corvella::audio::detail
