/*
 * Implements the mixer's queue handles and its pull. Each handle shares a QueueState with the
 * registry in queues_. append converts a source to the device format, then adds it under the lock.
 * mix walks the registry under the same lock and sums each unpaused queue's front sources, scaled
 * by volume, until the output is full or the queue runs out. Destroying a handle stops it and
 * unregisters its state.
 */
#include "mixer.h"

#include <algorithm>
#include <utility>

namespace corvella::audio::output::detail {

// The owner's handle on one queue. It keeps the mixer alive, so a queue handed to another
// thread stays valid after its device has closed.
class Mixer::Queue final : public PlaybackQueue {
public:
  Queue(std::shared_ptr<Mixer> mixer, std::shared_ptr<QueueState> state)
      : mixer_(std::move(mixer)), state_(std::move(state)) {}

  // Stopping first frees the sources outside the lock; the erase then drops the registry's
  // reference to the state.
  ~Queue() override {
    stop();
    std::lock_guard lock(mixer_->mutex_);
    std::erase(mixer_->queues_, state_);
  }

  void append(std::unique_ptr<AudioSource> source) override {
    // The converter, which may create an SDL stream, is built before the lock is taken, so the
    // mixing thread is not held up by it.
    ConvertedSource entry(std::move(source), mixer_->format_);
    std::lock_guard lock(mixer_->mutex_);
    state_->sources.push_back(std::move(entry));
    state_->count.store(state_->sources.size());
  }

  void set_volume(float volume) override { state_->volume.store(volume); }
  void pause() override { state_->paused.store(true); }
  void play() override { state_->paused.store(false); }

  void stop() override {
    std::deque<ConvertedSource> dropped;
    {
      std::lock_guard lock(mixer_->mutex_);
      dropped.swap(state_->sources);
      state_->count.store(0);
    }
    // `dropped` (and the decoders' buffers) is freed here, outside the lock.
  }

  bool empty() const override { return state_->count.load() == 0; }

private:
  std::shared_ptr<Mixer> mixer_;
  std::shared_ptr<QueueState> state_;
};

Mixer::Mixer(DeviceFormat format) : format_(format), scratch_(kChunkSamples) {}

std::unique_ptr<PlaybackQueue> Mixer::create_queue() {
  auto state = std::make_shared<QueueState>();
  {
    std::lock_guard lock(mutex_);
    queues_.push_back(state);
  }
  // shared_from_this needs the mixer to be owned by a shared_ptr already, as both outputs make it
  // with make_shared.
  return std::make_unique<Queue>(shared_from_this(), std::move(state));
}

void Mixer::mix(std::span<float> out) {
  // Silence first, since queues are added on top; with no playing queue the output stays zero.
  std::fill(out.begin(), out.end(), 0.0f);
  std::lock_guard lock(mutex_);
  for (const auto& q : queues_) {
    if (!q->paused.load() && !q->sources.empty()) {
      mix_queue(*q, out);
    }
  }
}

void Mixer::mix_queue(QueueState& q, std::span<float> out) {
  const float volume = q.volume.load();
  // Rounded down to whole device frames: 4,096 scratch samples with 3 channels give 4,095, so
  // sources are always asked for whole frames.
  const std::size_t chunk_limit = scratch_.size() - scratch_.size() % format_.channels;
  std::size_t done = 0;
  while (done < out.size() && !q.sources.empty()) {
    const std::size_t chunk = std::min(chunk_limit, out.size() - done);
    const std::size_t n = q.sources.front().pull(std::span(scratch_).first(chunk));
    for (std::size_t i = 0; i < n; ++i) {
      out[done + i] += scratch_[i] * volume;
    }
    done += n;
    if (n < chunk) {
      q.sources.pop_front(); // ended: the next appended source follows without a gap
      q.count.store(q.sources.size());
    }
  }
}

} // namespace corvella::audio::output::detail
