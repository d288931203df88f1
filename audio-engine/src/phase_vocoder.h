// The phase-vocoder pitch shifter behind PitchTempoSource, and its windows. One frame is 1,024
// samples with an analysis hop of 128. Plans are made and destroyed under a process-wide lock
// (the FFTW planner is not thread-safe); executing them is safe from any thread.
#pragma once

#include <array>
#include <fftw3.h>

namespace corvella::audio::detail {

inline constexpr int kFrame = 1024;
inline constexpr int kBins = kFrame / 2; // bins 0..511; the Nyquist bin is not kept
inline constexpr int kAnalysisHop = 128;

// Analysis window: a symmetric 1,024-point Hann window computed with a fast cosine.
const std::array<float, kFrame>& analysis_window();
// Synthesis window: the analysis window divided by the sum of its squares.
const std::array<float, kFrame>& synthesis_window();
// The fast cosine the analysis window is computed with (within about 0.0011 of cos).
float fast_cos(float x);

// The working areas one shifter call uses.
struct VocoderState {
  float* frame;       // in: windowed analysis frame (1,024), overwritten
  float* prev_phase;  // 512 analysis phases of the previous step
  float* synth_phase; // 512 accumulated output phases
  float* spectrum;    // 1,024 complex values; out: the synthesised frame's 1,024 samples
  float* magnitude;   // 512 scratch
  float* frequency;   // 512 scratch: true frequency in bins
};

// Forward and inverse transforms planned on one state's arrays.
struct PhaseVocoderPlans {
  PhaseVocoderPlans(float* frame, float* spectrum);
  ~PhaseVocoderPlans();
  PhaseVocoderPlans(const PhaseVocoderPlans&) = delete;
  PhaseVocoderPlans& operator=(const PhaseVocoderPlans&) = delete;

  fftwf_plan forward; // frame -> spectrum (513 complex values)
  fftwf_plan inverse; // spectrum -> spectrum, in place (1,024 real samples)
};

// Shifts the frame's frequencies by `ratio` and advances the output phases by `synth_hop`
// samples. With ratio 1 and hop 128 the output equals the input frame (no net gain).
void pitch_shift(const VocoderState& s, const PhaseVocoderPlans& plans, float ratio,
                 float synth_hop, float sample_rate);

} // namespace corvella::audio::detail
