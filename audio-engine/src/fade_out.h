// The fade-out of a crossfade: a detached thread that owns the old song's queue, lowers its
// volume along a quarter cosine in 50 steps over the fade's duration and then drops the queue.
// The player keeps a FadeCancel; destroying it ends the fade and waits the moment it takes the
// fade thread to drop the queue, so the old song is silent from the next pull on.
#pragma once

#include "corvella/audio/output/output_device.h"

#include <memory>

namespace corvella::audio::detail {

struct FadeSignal;

class FadeCancel {
public:
  explicit FadeCancel(std::shared_ptr<FadeSignal> signal) : signal_(std::move(signal)) {}
  ~FadeCancel();
  FadeCancel(const FadeCancel&) = delete;
  FadeCancel& operator=(const FadeCancel&) = delete;

private:
  std::shared_ptr<FadeSignal> signal_;
};

inline constexpr int kFadeSteps = 50;

// Starts the fade of `queue` (which may be null) from `start_volume` over `seconds`; negative
// and NaN durations count as 0, and durations beyond a million seconds as a million.
[[nodiscard]] std::unique_ptr<FadeCancel>
start_fade_out(std::unique_ptr<output::PlaybackQueue> queue, double seconds, float start_volume);

} // namespace corvella::audio::detail
