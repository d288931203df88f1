// Real-time factor of the pitch and tempo processing (pitch +3, tempo 1.1, 44.1 kHz stereo),
// beside the floor of the same number of FFT transforms alone.
#include "bench_util.h"
#include "corvella/audio/pitch_tempo.h"
#include "corvella/audio/testing/audio_fixtures.h"

#include <cstdio>
#include <fftw3.h>
#include <memory>

using namespace corvella::audio;

namespace {

constexpr double kSeconds = 120.0;

// Pulls the whole input through the pitch and tempo source in 2,048-sample chunks and times it on
// this thread's CPU clock; sets `steps` to the input's frame count divided by the block size.
double run_processing(const std::vector<float>& input, std::size_t& steps) {
  auto inner = std::make_unique<testing::VectorSource>(input, 2, 44100);
  PitchTempoSource source(std::move(inner), 3.0f, 1.1f);
  std::vector<float> chunk(2048);
  double sink = 0.0;
  const double start = bench::thread_cpu_seconds();
  while (true) {
    const std::size_t n = source.read(chunk);
    sink += chunk[0];
    // A short read marks the end of the source, so the loop stops after the first chunk that is
    // not full.
    if (n < chunk.size()) {
      break;
    }
  }
  const double cpu = bench::thread_cpu_seconds() - start;
  steps = input.size() / 2 / PitchTempoSource::kBlockFrames;
  // The check gives `sink` a use, so each chunk counts as consumed.
  if (sink == 12345.678) {
    std::puts("");
  }
  return cpu;
}

// The same transforms as the processing: one real forward and one real inverse of 1,024 points
// per step, planned the same way.
double run_floor(std::size_t steps) {
  // The spectrum needs 513 complex values (1,026 floats) for 1,024 real points, and 2,048 floats
  // leave room; the inverse writes its 1,024 reals back over it.
  float* frame = static_cast<float*>(fftwf_malloc(1024 * sizeof(float)));
  float* spectrum = static_cast<float*>(fftwf_malloc(2048 * sizeof(float)));
  auto* complex = reinterpret_cast<fftwf_complex*>(spectrum);
  fftwf_plan forward =
      fftwf_plan_dft_r2c_1d(1024, frame, complex, FFTW_MEASURE | FFTW_DESTROY_INPUT);
  fftwf_plan inverse = fftwf_plan_dft_c2r_1d(1024, complex, spectrum, FFTW_MEASURE);
  // FFTW_MEASURE overwrites the arrays while planning, so the frame is filled only after both
  // plans exist.
  for (int i = 0; i < 1024; ++i) {
    frame[i] = static_cast<float>(i % 17) * 0.01f;
  }
  const double start = bench::thread_cpu_seconds();
  for (std::size_t s = 0; s < steps; ++s) {
    fftwf_execute(forward);
    spectrum[0] *= 0.5f;
    fftwf_execute(inverse);
  }
  const double cpu = bench::thread_cpu_seconds() - start;
  fftwf_destroy_plan(forward);
  fftwf_destroy_plan(inverse);
  fftwf_free(frame);
  fftwf_free(spectrum);
  return cpu;
}

} // namespace

int main() {
  const auto input = bench::music_like(kSeconds);
  std::size_t steps = 0;
  (void)run_processing(bench::music_like(2.0), steps); // warm caches and FFTW wisdom
  // Taking the smallest of three CPU times keeps the least disturbed run.
  double best = 1e9;
  for (int i = 0; i < 3; ++i) {
    best = std::min(best, run_processing(input, steps));
  }
  double floor = 1e9;
  for (int i = 0; i < 3; ++i) {
    floor = std::min(floor, run_floor(steps));
  }
  // For example, 120 s of audio processed in 2.4 CPU s gives a real-time factor of 50.
  const double rtf = kSeconds / best;
  const double floor_rtf = kSeconds / floor;
  std::printf("pitch +3, tempo 1.1, 44.1 kHz stereo, %.0f s of audio, %zu steps\n", kSeconds,
              steps);
  std::printf("processing:      %.3f CPU s  real-time factor %.1fx  (%.2f us/step)\n", best, rtf,
              best / steps * 1e6);
  std::printf("transforms only: %.3f CPU s  real-time factor %.1fx  (%.2f us/step)\n", floor,
              floor_rtf, floor / steps * 1e6);
  // A ratio above 1 is the cost of the processing beyond its bare transforms.
  std::printf("processing / transform floor: %.2fx\n", best / floor);
  return 0;
}
