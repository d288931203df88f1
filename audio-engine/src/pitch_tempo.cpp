#include "corvella/audio/pitch_tempo.h"

#include "phase_vocoder.h"
#include "vector_loop.h"

#include <algorithm>
#include <cmath>

namespace corvella::audio {
namespace {

using detail::kFrame;

// Areas of the work block, in floats. The transform buffer comes first so that it keeps the
// allocator's SIMD alignment; every other area starts on a multiple of 512 floats.
constexpr std::size_t kSpectrum = 0;          // 2,048: 1,024 complex values
constexpr std::size_t kAnalysisBuffer = 2048; // 1,024: last mono input, a ring
constexpr std::size_t kAnalysisFrame = 3072;  // 1,024: buffer times window
constexpr std::size_t kAccumulator = 4096;    // 1,024: overlap-add sum
constexpr std::size_t kPrevPhase = 5120;      // 512
constexpr std::size_t kSynthPhase = 5632;     // 512
constexpr std::size_t kMagnitude = 6144;      // 512
constexpr std::size_t kFrequency = 6656;      // 512
constexpr std::size_t kWorkFloats = 7168;

constexpr int kBlock = PitchTempoSource::kBlockFrames;

float clamp_tempo(float tempo) {
  if (std::isnan(tempo)) {
    return 1.0f;
  }
  return std::clamp(tempo, 0.5f, 2.0f);
}

int output_hop(float tempo) {
  const float h = std::round(static_cast<float>(kBlock) / tempo);
  return static_cast<int>(std::clamp(h, 64.0f, 1000.0f));
}

// 2^(pitch / 12); extreme shifts are held to five octaves so the ratio stays finite.
float pitch_ratio(float pitch) {
  if (std::isnan(pitch)) {
    return 1.0f;
  }
  return std::exp2(std::clamp(pitch, -60.0f, 60.0f) / 12.0f);
}

// The per-sample passes of a step.

// frame[i] = ring[(oldest + i) mod 1,024] * window[i]: the analysis buffer, oldest first, times
// the analysis window.
CORVELLA_VECTOR_LOOP void window_frame(const float* __restrict ring, int oldest,
                                       const float* __restrict window, float* __restrict frame) {
  const int first = kFrame - oldest;
  for (int i = 0; i < first; ++i) {
    frame[i] = ring[oldest + i] * window[i];
  }
  for (int i = first; i < kFrame; ++i) {
    frame[i] = ring[i - first] * window[i];
  }
}

// Shifts the accumulator left by `h` samples (zeros coming in) and adds the synthesised frame
// times the synthesis window and `h`, in one pass.
CORVELLA_VECTOR_LOOP void overlap_add(float* acc, const float* __restrict synthesised,
                                      const float* __restrict window, int h) {
  const float gain = static_cast<float>(h);
  for (int i = 0; i < kFrame - h; ++i) {
    acc[i] = acc[i + h] + synthesised[i] * window[i] * gain;
  }
  for (int i = kFrame - h; i < kFrame; ++i) {
    acc[i] = synthesised[i] * window[i] * gain;
  }
}

} // namespace

PitchTempoSource::PitchTempoSource(std::unique_ptr<AudioSource> inner, float pitch, float tempo)
    : inner_(std::move(inner)), channels_(inner_->channels()), sample_rate_(inner_->sample_rate()),
      pitch_(pitch), tempo_(clamp_tempo(tempo)), hop_(output_hop(tempo_)),
      ratio_(pitch_ratio(pitch)), plans_(detail::shared_plans()) {
  work_ = static_cast<float*>(fftwf_malloc(kWorkFloats * sizeof(float)));
  std::fill_n(work_, kWorkFloats, 0.0f);
  const std::size_t block = std::size_t{channels_} * kBlock;
  input_.assign(std::max<std::size_t>(block, 256), 0.0f);
  output_.assign(std::max<std::size_t>(std::size_t{kStepsPerRefill} * hop_ * channels_, 2048),
                 0.0f);
  if (channels_ == 0) {
    primed_ = true; // nothing can be read from a source without channels
    finished_ = true;
  }
}

PitchTempoSource::~PitchTempoSource() {
  fftwf_free(work_);
}

void PitchTempoSource::step(const float* block) {
  float* ring = work_ + kAnalysisBuffer;
  float* frame = work_ + kAnalysisFrame;

  // Mono mix of the block over the oldest block of the ring; the one after it is now oldest.
  float* fresh = ring + ring_oldest_;
  ring_oldest_ = (ring_oldest_ + kBlock) % kFrame;
  if (channels_ == 1) {
    std::copy_n(block, kBlock, fresh);
  } else if (channels_ == 2) {
    for (int i = 0; i < kBlock; ++i) {
      fresh[i] = (block[2 * i] + block[2 * i + 1]) * 0.5f;
    }
  } else {
    const float scale = 1.0f / static_cast<float>(channels_);
    for (int i = 0; i < kBlock; ++i) {
      float sum = 0.0f;
      for (int c = 0; c < channels_; ++c) {
        sum += block[i * channels_ + c];
      }
      fresh[i] = sum * scale;
    }
  }
  window_frame(ring, ring_oldest_, detail::analysis_window().data(), frame);

  const detail::VocoderState state{frame,
                                   work_ + kPrevPhase,
                                   work_ + kSynthPhase,
                                   work_ + kSpectrum,
                                   work_ + kMagnitude,
                                   work_ + kFrequency};
  detail::pitch_shift(state, plans_, ratio_, static_cast<float>(hop_),
                      static_cast<float>(sample_rate_));
  overlap_add(work_ + kAccumulator, work_ + kSpectrum, detail::synthesis_window().data(), hop_);
}

void PitchTempoSource::warm_up() {
  std::fill(input_.begin(), input_.end(), 0.0f);
  for (int i = 0; i < kWarmUpSteps; ++i) {
    step(input_.data());
  }
  primed_ = true;
}

void PitchTempoSource::refill() {
  output_len_ = 0;
  out_pos_ = 0;
  const std::size_t block = std::size_t{channels_} * kBlock;
  const float* acc = work_ + kAccumulator;
  for (int s = 0; s < kStepsPerRefill; ++s) {
    const std::size_t want = block - input_fill_;
    const std::size_t got = inner_->read(std::span(input_.data() + input_fill_, want));
    input_fill_ += got;
    if (got < want) {
      finished_ = true; // the partial block is not played
      input_fill_ = 0;
      return;
    }
    step(input_.data());
    float* out = output_.data() + output_len_;
    if (channels_ == 1) {
      std::copy_n(acc, hop_, out);
    } else if (channels_ == 2) {
      for (int i = 0; i < hop_; ++i) {
        out[2 * i] = acc[i];
        out[2 * i + 1] = acc[i];
      }
    } else {
      for (int i = 0; i < hop_; ++i) {
        std::fill_n(out + std::size_t{channels_} * i, channels_, acc[i]);
      }
    }
    output_len_ += std::size_t{channels_} * hop_;
    input_fill_ = 0;
  }
}

std::size_t PitchTempoSource::read(std::span<float> out) {
  if (!primed_) {
    warm_up();
  }
  std::size_t written = 0;
  while (written < out.size()) {
    if (out_pos_ < output_len_) {
      const std::size_t n = std::min(out.size() - written, output_len_ - out_pos_);
      std::copy_n(output_.data() + out_pos_, n, out.data() + written);
      out_pos_ += n;
      written += n;
      continue;
    }
    if (finished_) {
      break;
    }
    refill();
    if (output_len_ == 0) {
      break;
    }
  }
  return written;
}

std::optional<float> PitchTempoSource::next_sample() {
  float sample = 0.0f;
  if (read(std::span(&sample, 1)) == 1) {
    return sample;
  }
  return std::nullopt;
}

void prepare_pitch_tempo(const std::filesystem::path& fft_wisdom) {
  (void)detail::shared_plans(fft_wisdom);
}

std::unique_ptr<PitchTempoSource> apply_pitch_tempo(std::unique_ptr<Decoder> decoder, float pitch,
                                                    float tempo) {
  return std::make_unique<PitchTempoSource>(std::move(decoder), pitch, tempo);
}

} // namespace corvella::audio
