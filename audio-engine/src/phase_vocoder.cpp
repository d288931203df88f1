#include "phase_vocoder.h"

#include "bin_interpolation.h"
#include "fast_math.h"
#include "fft_wisdom.h"
#include "vector_loop.h"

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

// Plans on scratch arrays laid out like a state's: the spectrum at the start of an fftwf_malloc
// block, the frame after it. `extra` adds planner flags (FFTW_WISDOM_ONLY); null plans when
// the wisdom holds none for them.
PhaseVocoderPlans plan_pair(unsigned extra) {
  float* scratch = static_cast<float*>(fftwf_malloc(3 * kFrame * sizeof(float)));
  float* spectrum = scratch;
  float* frame = scratch + 2 * kFrame;
  auto* complex = reinterpret_cast<fftwf_complex*>(spectrum);
  PhaseVocoderPlans plans{
      fftwf_plan_dft_r2c_1d(kFrame, frame, complex, FFTW_MEASURE | FFTW_DESTROY_INPUT | extra),
      fftwf_plan_dft_c2r_1d(kFrame, complex, spectrum, FFTW_MEASURE | extra)};
  fftwf_free(scratch);
  return plans;
}

void destroy(PhaseVocoderPlans& plans) {
  for (fftwf_plan* plan : {&plans.forward, &plans.inverse}) {
    if (*plan != nullptr) {
      fftwf_destroy_plan(*plan);
      *plan = nullptr;
    }
  }
}

} // namespace

PlanOutcome make_plans(const std::filesystem::path& wisdom_file) {
  std::lock_guard lock(planner_lock());
  PlanOutcome out;
  if (!wisdom_file.empty() && load_fft_wisdom(wisdom_file)) {
    out.plans = plan_pair(FFTW_WISDOM_ONLY);
    out.from_wisdom = out.plans.forward != nullptr && out.plans.inverse != nullptr;
    if (!out.from_wisdom) {
      destroy(out.plans); // wisdom for other problems only
    }
  }
  if (!out.from_wisdom) {
    out.plans = plan_pair(0);
    out.saved = !wisdom_file.empty() && save_fft_wisdom(wisdom_file);
  }
  return out;
}

const PhaseVocoderPlans& shared_plans(const std::filesystem::path& wisdom_file) {
  // Never destroyed: sources still playing on the mixing thread at exit may execute them.
  static const PhaseVocoderPlans* const plans = [&] {
    const auto* made = new PhaseVocoderPlans(make_plans(wisdom_file).plans);
    plans_made.store(true);
    return made;
  }();
  return *plans;
}

bool shared_plans_made() {
  return plans_made.load();
}

namespace {

// The passes over the bins before and after the interpolation.

// Magnitude and true frequency (in bins) of bins 0..bins-1 from their phase advance since the
// last step.
CORVELLA_VECTOR_LOOP void analyse(const float* __restrict spec, int bins,
                                  float* __restrict prev_phase, float* __restrict magnitude,
                                  float* __restrict frequency) {
  for (int k = 0; k < bins; ++k) {
    const float re = spec[2 * k];
    const float im = spec[2 * k + 1];
    magnitude[k] = std::sqrt(re * re + im * im);
    const float phase = fast_atan2(im, re);
    const float delta = wrap_pi(phase - prev_phase[k] - static_cast<float>(k) * kExpected);
    prev_phase[k] = phase;
    frequency[k] = static_cast<float>(k) + delta * (1.0f / kExpected);
  }
}

// Advances each bin's output phase over the synthesis hop and writes the spectrum, scaled by
// the inverse transform's gain.
CORVELLA_VECTOR_LOOP void synthesise(const float* __restrict out_mag,
                                     const float* __restrict out_freq, float synth_hop,
                                     float* __restrict synth_phase, float* __restrict spec) {
  const float advance = 2.0f * kPiF * synth_hop / static_cast<float>(kFrame);
  const float scale = 1.0f / static_cast<float>(kFrame);
  for (int k = 0; k < kBins; ++k) {
    const float phase = wrap_pi(synth_phase[k] + out_freq[k] * advance);
    synth_phase[k] = phase;
    float sin_v = 0.0f;
    float cos_v = 0.0f;
    fast_sincos(phase, sin_v, cos_v);
    const float mag = out_mag[k] * scale;
    spec[2 * k] = mag * cos_v;
    spec[2 * k + 1] = mag * sin_v;
  }
  spec[2 * kBins] = 0.0f; // Nyquist bin
  spec[2 * kBins + 1] = 0.0f;
}

} // namespace

void pitch_shift(const VocoderState& s, const PhaseVocoderPlans& plans, float ratio,
                 float synth_hop, float /*sample_rate*/) {
  // Frequencies are kept in bins, so the sample rate cancels out of every formula.
  assert(fftwf_alignment_of(s.frame) == 0 && fftwf_alignment_of(s.spectrum) == 0);
  auto* complex = reinterpret_cast<fftwf_complex*>(s.spectrum);
  fftwf_execute_dft_r2c(plans.forward, s.frame, complex);
  analyse(s.spectrum, bins_read(ratio), s.prev_phase, s.magnitude, s.frequency);
  // The analysis frame is free now and holds the interpolated bins.
  float* out_mag = s.frame;
  float* out_freq = s.frame + kBins;
  interpolate_bins(s.magnitude, s.frequency, ratio, out_mag, out_freq);
  synthesise(out_mag, out_freq, synth_hop, s.synth_phase, s.spectrum);
  fftwf_execute_dft_c2r(plans.inverse, complex, s.spectrum);
}

} // namespace corvella::audio::detail
