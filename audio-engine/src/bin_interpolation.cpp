#include "bin_interpolation.h"

#include <algorithm>

// g++ 12 warns about its own AVX-512 headers once they are inlined (GCC bug 105593).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop

namespace corvella::audio::detail {
namespace {

constexpr int kBins = kInterpolatedBins;
constexpr float kLast = static_cast<float>(kBins - 1);

// Built for AVX2 as well as the baseline; restrict on the parameters lets g++ vectorise the
// loads as gathers (it ignores restrict on local pointers for them).
__attribute__((target_clones("avx2", "default"), noinline)) void
portable_loop(const float* __restrict magnitude, const float* __restrict frequency, float ratio,
              float* __restrict out_mag, float* __restrict out_freq) {
  const float inv_ratio = 1.0f / ratio;
  for (int k = 0; k < kBins; ++k) {
    const float src = static_cast<float>(k) * inv_ratio;
    // Beyond the last bin the pair (0, 1) is read and weighted by 0, so the loads stay
    // unconditional; the pair (i, i + 1) stays inside, reaching the last bin with f = 1.
    const float keep = src <= kLast ? 1.0f : 0.0f;
    const float at = src * keep;
    const int truncated = static_cast<int>(at);
    const int i = truncated < kBins - 2 ? truncated : kBins - 2;
    const float f = at - static_cast<float>(i);
    const float mag = magnitude[i] + f * (magnitude[i + 1] - magnitude[i]);
    const float freq = frequency[i] + f * (frequency[i + 1] - frequency[i]);
    out_mag[k] = mag * keep;
    out_freq[k] = freq * (ratio * keep);
  }
}

// The bins at `i` and `i + 1` of `values` for 16 lanes whose indices all lie in
// [lo, lo + 31), read as two loads and two permutes.
__attribute__((target("avx512f"))) inline void pair_near(const float* values, int lo, __m512i rel,
                                                         __m512& at_i, __m512& at_next) {
  const __m512 low = _mm512_loadu_ps(values + lo);
  const __m512 high = _mm512_loadu_ps(values + lo + 16);
  at_i = _mm512_permutex2var_ps(low, rel, high);
  at_next = _mm512_permutex2var_ps(low, _mm512_add_epi32(rel, _mm512_set1_epi32(1)), high);
}

__attribute__((target("avx512f"))) inline void pair_gathered(const float* values, __m512i i,
                                                             __m512& at_i, __m512& at_next) {
  at_i = _mm512_i32gather_ps(i, values, 4);
  at_next = _mm512_i32gather_ps(_mm512_add_epi32(i, _mm512_set1_epi32(1)), values, 4);
}

} // namespace

void interpolate_bins_portable(const float* magnitude, const float* frequency, float ratio,
                               float* out_mag, float* out_freq) {
  portable_loop(magnitude, frequency, ratio, out_mag, out_freq);
}

// The portable loop's arithmetic, lane for lane and in the same order (this file is built
// without contraction into fused multiply-adds), 16 bins at a time.
__attribute__((target("avx512f"))) void interpolate_bins_avx512(const float* magnitude,
                                                                const float* frequency, float ratio,
                                                                float* out_mag, float* out_freq) {
  const __m512 inv_ratio = _mm512_set1_ps(1.0f / ratio);
  const __m512 ones = _mm512_set1_ps(1.0f);
  const __m512i lanes = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  for (int k0 = 0; k0 < kBins; k0 += 16) {
    const __m512 k = _mm512_cvtepi32_ps(_mm512_add_epi32(_mm512_set1_epi32(k0), lanes));
    const __m512 src = _mm512_mul_ps(k, inv_ratio);
    const __mmask16 inside = _mm512_cmp_ps_mask(src, _mm512_set1_ps(kLast), _CMP_LE_OQ);
    const __m512 keep = _mm512_maskz_mov_ps(inside, ones);
    const __m512 at = _mm512_mul_ps(src, keep);
    const __m512i i = _mm512_min_epi32(_mm512_cvttps_epi32(at), _mm512_set1_epi32(kBins - 2));
    const __m512 f = _mm512_sub_ps(at, _mm512_cvtepi32_ps(i));
    const int lo = _mm512_reduce_min_epi32(i);
    const int hi = _mm512_reduce_max_epi32(i);
    __m512 m0;
    __m512 m1;
    __m512 f0;
    __m512 f1;
    if (hi + 1 - lo < 32 && lo + 32 <= kBins) {
      const __m512i rel = _mm512_sub_epi32(i, _mm512_set1_epi32(lo));
      pair_near(magnitude, lo, rel, m0, m1);
      pair_near(frequency, lo, rel, f0, f1);
    } else {
      pair_gathered(magnitude, i, m0, m1);
      pair_gathered(frequency, i, f0, f1);
    }
    const __m512 mag = _mm512_add_ps(m0, _mm512_mul_ps(f, _mm512_sub_ps(m1, m0)));
    const __m512 freq = _mm512_add_ps(f0, _mm512_mul_ps(f, _mm512_sub_ps(f1, f0)));
    _mm512_storeu_ps(out_mag + k0, _mm512_mul_ps(mag, keep));
    _mm512_storeu_ps(out_freq + k0,
                     _mm512_mul_ps(freq, _mm512_mul_ps(_mm512_set1_ps(ratio), keep)));
  }
}

bool avx512_supported() {
  static const bool supported = __builtin_cpu_supports("avx512f");
  return supported;
}

void interpolate_bins(const float* magnitude, const float* frequency, float ratio, float* out_mag,
                      float* out_freq) {
  if (avx512_supported()) {
    interpolate_bins_avx512(magnitude, frequency, ratio, out_mag, out_freq);
  } else {
    interpolate_bins_portable(magnitude, frequency, ratio, out_mag, out_freq);
  }
}

int bins_read(float ratio) {
  // The highest pair read starts at the bin below 511 / ratio, as the loops compute it.
  const auto top = static_cast<int>(kLast * (1.0f / ratio));
  return std::min(top, kBins - 2) + 2;
}

} // namespace corvella::audio::detail
