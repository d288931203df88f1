// The phase vocoder's move of bins by a pitch ratio: output bin k takes the analysis bins at
// k / ratio, interpolated linearly, with the frequency scaled by the ratio; nothing beyond the
// last bin. Two implementations give the same bits: a portable loop that g++ vectorises (with
// gathers), and one for AVX-512 that reads each 16 bins' neighbours with two loads and a
// permute where they lie close together, which is faster there than gathering them one by one.
// Pure functions, safe from any thread.
#pragma once

namespace corvella::audio::detail {

inline constexpr int kInterpolatedBins = 512;

// REQUIRES: all four arrays hold 512 values (only the first `bins_read(ratio)` of the inputs
// affect the result); 1/32 <= ratio <= 32.
void interpolate_bins(const float* magnitude, const float* frequency, float ratio, float* out_mag,
                      float* out_freq);

// How many leading analysis bins interpolate_bins reads for `ratio`: fewer than 512 when the
// ratio is above 1, since the top bins then map beyond the output.
[[nodiscard]] int bins_read(float ratio);

// The two implementations, for the tests; interpolate_bins picks the fast one the processor
// runs. The AVX-512 one REQUIRES avx512_supported().
void interpolate_bins_portable(const float* magnitude, const float* frequency, float ratio,
                               float* out_mag, float* out_freq);
void interpolate_bins_avx512(const float* magnitude, const float* frequency, float ratio,
                             float* out_mag, float* out_freq);
[[nodiscard]] bool avx512_supported();

} // namespace corvella::audio::detail
