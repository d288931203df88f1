// Pulls a source in the device's sample format: passes it through when channel count and rate
// already match, and otherwise converts with an SDL audio stream (which needs no initialised
// SDL subsystem). Used by one thread at a time (the mixing thread).
#pragma once

#include "corvella/audio/audio_source.h"

#include <SDL_audio.h>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <vector>

namespace corvella::audio::output::detail {

struct DeviceFormat {
  std::uint16_t channels = 2;
  std::uint32_t rate = 44100;
};

class ConvertedSource {
public:
  ConvertedSource(std::unique_ptr<AudioSource> source, DeviceFormat device);
  ~ConvertedSource();
  ConvertedSource(ConvertedSource&&) noexcept;
  ConvertedSource& operator=(ConvertedSource&&) noexcept;

  // Writes device-format samples into `out` (a whole number of device frames); a result
  // shorter than `out.size()` means the source has ended.
  std::size_t pull(std::span<float> out);

private:
  // Reads one chunk of the source into the conversion stream; at the end, flushes it.
  void feed();

  std::unique_ptr<AudioSource> source_;
  DeviceFormat device_;
  SDL_AudioStream* stream_ = nullptr; // null when no conversion is needed
  std::vector<float> input_;          // source-format samples read ahead of the stream
  std::uint64_t consumed_frames_ = 0; // source frames put into the stream
  std::size_t produced_ = 0;          // device samples handed out
  std::size_t limit_ = std::numeric_limits<std::size_t>::max(); // device samples to hand out in all
                                                                // (known at the end)
  bool unsupported_ = false; // a format SDL cannot convert: the source ends at once
  bool flushed_ = false;
};

} // namespace corvella::audio::output::detail
