// A pull-based source of interleaved 32-bit float samples (decoders, pitch and tempo
// processing). A source is used by one thread at a time: it is built on the owner's thread and
// then pulled from the output's mixing thread. Its channel count and sample rate never change.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace corvella::audio {

class AudioSource {
public:
  virtual ~AudioSource() = default;

  [[nodiscard]] virtual std::uint16_t channels() const = 0;
  [[nodiscard]] virtual std::uint32_t sample_rate() const = 0;

  // Writes the next samples into `out` and returns how many were written. Fills all of `out`
  // unless the source ends: a result shorter than `out.size()` means the end was reached.
  [[nodiscard]] virtual std::size_t read(std::span<float> out) = 0;
};

} // namespace corvella::audio
