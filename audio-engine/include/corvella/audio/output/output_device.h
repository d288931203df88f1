// The audio output: an opened output device on which playback queues are created. Each queue
// plays the sources appended to it one after the other, at its own volume, and can be paused,
// resumed and stopped. The device's mixing thread pulls from every queue and converts channel
// counts and sample rates to the device's.
//
// Threads: a device and its queues are driven from one owning thread (a queue may be handed to
// another thread outright). Queue controls take effect on the mixing thread from its next pull.
// A queue may outlive its device: it then simply plays nothing.
#pragma once

#include "corvella/audio/audio_source.h"
#include "corvella/support/text_error.h"

#include <expected>
#include <memory>
#include <string>

namespace corvella::audio::output {

// Why an output device or a queue on it could not be made; `message()` is the sound system's
// text.
using OutputError = support::TextError<struct OutputTag>;

class PlaybackQueue {
public:
  // Stops the queue: nothing appended to it plays any more.
  virtual ~PlaybackQueue() = default;

  // Appends `source`; it plays after everything appended before it (at once when the queue is
  // empty and not paused).
  virtual void append(std::unique_ptr<AudioSource> source) = 0;
  // Sets the gain for the samples played from now on.
  virtual void set_volume(float volume) = 0;
  virtual void pause() = 0;
  virtual void play() = 0;
  // Drops everything appended; the queue is empty afterwards.
  virtual void stop() = 0;
  // True when everything appended has been played (or dropped by `stop`).
  [[nodiscard]] virtual bool empty() const = 0;
};

class OutputDevice {
public:
  virtual ~OutputDevice() = default;

  // A new, empty, playing queue at volume 1, or the output's error.
  [[nodiscard]] virtual std::expected<std::unique_ptr<PlaybackQueue>, OutputError>
  create_queue() = 0;
};

} // namespace corvella::audio::output
