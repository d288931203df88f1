// The phase-vocoder pitch shifter behind PitchTempoSource, and its windows. One frame is 1,024
// samples with an analysis hop of 128. One pair of FFT plans serves every shifter in the process:
// made once under a process-wide lock, since the FFTW planner is not thread-safe, and never
// destroyed; loaded from saved wisdom when there is some, otherwise measured (about half a
// second). Executing them on any state's arrays is safe from any thread.
#pragma once

#include <array>
#include <fftw3.h>
#include <filesystem>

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

// Forward and inverse transforms, planned on scratch arrays and executed on each state's own.
// REQUIRES of every state handed to them: `frame` and `spectrum` come from fftwf_malloc at
// offsets that are multiples of 16 floats (the SIMD alignment the plans were made for).
struct PhaseVocoderPlans {
  fftwf_plan forward; // frame -> spectrum (513 complex values)
  fftwf_plan inverse; // spectrum -> spectrum, in place (1,024 real samples)
};

// A new pair of plans, under the planner lock. With `wisdom_file` named, the wisdom saved there
// is loaded first; when it holds both plans nothing is measured, otherwise the plans are
// measured and the process's wisdom is written back to the file (failures only mean measuring
// again next time).
struct PlanOutcome {
  PhaseVocoderPlans plans;
  bool from_wisdom = false; // loaded without measuring
  bool saved = false;       // measured, and the wisdom file written
};
PlanOutcome make_plans(const std::filesystem::path& wisdom_file);

// The process's plans, made by make_plans(`wisdom_file`) on the first call; later calls return
// them at once whatever they pass. Safe from any thread.
const PhaseVocoderPlans& shared_plans(const std::filesystem::path& wisdom_file = {});
// Whether `shared_plans` has made the plans yet.
bool shared_plans_made();

// Shifts the frame's frequencies by `ratio` and advances the output phases by `synth_hop`
// samples. With ratio 1 and hop 128 the output equals the input frame (no net gain).
void pitch_shift(const VocoderState& s, const PhaseVocoderPlans& plans, float ratio,
                 float synth_hop, float sample_rate);

} // namespace corvella::audio::detail
