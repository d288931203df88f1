// The mixer behind every output device: a registry of playback queues and the pull that sums
// them into the device's buffer. `mix` runs on the mixing thread (the SDL callback, or a test
// pulling from the null output); queue handles are driven from their owning thread.
//
// Lock: `mutex_` guards the registry and every queue's list of sources; `mix` holds it for one
// whole pull, so a source is never destroyed or replaced while it is being read. Volume and
// pause are atomics read once per pull.
#pragma once

#include "corvella/audio/output/output_device.h"
#include "format_converter.h"

#include <atomic>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace corvella::audio::output::detail {

class Mixer : public std::enable_shared_from_this<Mixer> {
public:
  static constexpr std::size_t kChunkSamples = 4096;

  explicit Mixer(DeviceFormat format);

  [[nodiscard]] const DeviceFormat& format() const { return format_; }

  // A new, empty, playing queue at volume 1, registered with this mixer.
  [[nodiscard]] std::unique_ptr<PlaybackQueue> create_queue();

  // Sums every playing queue into `out` (device-format samples, whole frames).
  void mix(std::span<float> out);

private:
  struct QueueState {
    std::deque<ConvertedSource> sources; // guarded by Mixer::mutex_
    std::atomic<std::size_t> count{0};   // sources.size(), readable without the lock
    std::atomic<float> volume{1.0f};
    std::atomic<bool> paused{false};
  };
  class Queue;

  void mix_queue(QueueState& q, std::span<float> out);

  const DeviceFormat format_;
  std::mutex mutex_;
  std::vector<std::shared_ptr<QueueState>> queues_; // guarded by mutex_
  std::vector<float> scratch_;                      // used by mix only, under mutex_
};

} // namespace corvella::audio::output::detail
