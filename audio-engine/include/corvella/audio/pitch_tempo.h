// PitchTempoSource: changes the key (semitones) and the tempo (speed factor) of a source in one
// pass while it plays. It works on a mono mix of the inner source, 128 input frames per step:
// a 1,024-sample analysis window, a phase-vocoder pitch shift, and an overlap-add whose output
// hop (128 / tempo, rounded, limited to 64..1000) sets the speed. Every output sample is written
// to all channels, so the reported channel count and rate are those of the inner source.
//
// Threads: built on the owner's thread, then pulled from one thread at a time (the mixing
// thread). Pulling never allocates. Every source executes the same FFT plans, made once per
// process by `prepare_pitch_tempo` (or by the first source, when nothing prepared them).
// The output lags the input by `kLatencyFrames` at tempo 1; the last, incomplete block of the
// inner source and the samples still in the overlap-add when it ends are not played.
#pragma once

#include "corvella/audio/audio_source.h"
#include "corvella/audio/decoder.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace corvella::audio {

namespace detail {
struct PhaseVocoderPlans;
}

class PitchTempoSource final : public AudioSource {
public:
  static constexpr int kBlockFrames = 128;
  static constexpr int kFrameSize = 1024;
  static constexpr int kWarmUpSteps = 8;
  static constexpr int kStepsPerRefill = 16;
  static constexpr int kLatencyFrames = kFrameSize - kBlockFrames;

  // Takes ownership of `inner`. `pitch` is in semitones; `tempo` is limited to 0.5..2.0 (a NaN
  // tempo counts as 1, a NaN pitch as 0). Cannot fail.
  PitchTempoSource(std::unique_ptr<AudioSource> inner, float pitch, float tempo);
  ~PitchTempoSource() override;
  PitchTempoSource(const PitchTempoSource&) = delete;
  PitchTempoSource& operator=(const PitchTempoSource&) = delete;

  std::uint16_t channels() const override { return channels_; }
  std::uint32_t sample_rate() const override { return sample_rate_; }
  std::size_t read(std::span<float> out) override;

  // The next output sample, or none at the end.
  [[nodiscard]] std::optional<float> next_sample();

  [[nodiscard]] float pitch() const { return pitch_; }
  [[nodiscard]] float tempo() const { return tempo_; }
  // Output samples per channel for each full block of 128 input frames.
  [[nodiscard]] int hop() const { return hop_; }

private:
  void warm_up();
  void refill();
  // Runs one processing step over `block` (channels × 128 samples); the step's h output
  // samples are left at the front of the accumulator.
  void step(const float* block);

  std::unique_ptr<AudioSource> inner_;
  std::uint16_t channels_;
  std::uint32_t sample_rate_;
  float pitch_;
  float tempo_;
  int hop_;
  float ratio_;
  const detail::PhaseVocoderPlans& plans_; // shared by the process, never destroyed

  float* work_ = nullptr;    // 7,168 floats, FFT-aligned; areas laid out in pitch_tempo.cpp
  int ring_oldest_ = 0;      // where the oldest block of the analysis ring starts
  std::vector<float> input_; // one block; `input_fill_` samples gathered so far
  std::size_t input_fill_ = 0;
  std::vector<float> output_; // one refill's worth; `output_len_` valid samples
  std::size_t output_len_ = 0;
  std::size_t out_pos_ = 0;
  bool primed_ = false;
  bool finished_ = false;
};

// Makes the FFT plans every PitchTempoSource executes, once per process; later calls return at
// once. With `fft_wisdom` naming a file, plans saved there by an earlier run are loaded (a few
// milliseconds) and only plans it lacks are measured (about half a second), after which the
// file is written for the next run; a missing, corrupt or unwritable file only means measuring.
// The player calls it when it is created, so that no play, seek or crossfade waits for
// planning. Safe from any thread.
void prepare_pitch_tempo(const std::filesystem::path& fft_wisdom = {});

// The same processing over a decoder already advanced to a start position (used for a seek).
[[nodiscard]] std::unique_ptr<PitchTempoSource> apply_pitch_tempo(std::unique_ptr<Decoder> decoder,
                                                                  float pitch, float tempo);

} // namespace corvella::audio
