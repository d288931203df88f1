#include "fade_out.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <numbers>
#include <system_error>
#include <thread>

namespace corvella::audio::detail {

struct FadeSignal {
  std::mutex mutex;
  std::condition_variable wake; // both ways: to the fade, and back once it let go
  bool cancelled = false;       // guarded by mutex
  bool released = false;        // guarded by mutex: the old queue is dropped
};

FadeCancel::~FadeCancel() {
  std::unique_lock lock(signal_->mutex);
  signal_->cancelled = true;
  signal_->wake.notify_all();
  signal_->wake.wait(lock, [&] { return signal_->released; });
}

namespace {

void run_fade(std::unique_ptr<output::PlaybackQueue> queue, std::shared_ptr<FadeSignal> signal,
              std::chrono::nanoseconds step, float start_volume) {
  std::unique_lock lock(signal->mutex);
  for (int k = 1; k <= kFadeSteps; ++k) {
    if (signal->wake.wait_for(lock, step, [&] { return signal->cancelled; })) {
      break;
    }
    if (queue) {
      const float angle = static_cast<float>(k) / static_cast<float>(kFadeSteps) *
                          (std::numbers::pi_v<float> / 2.0f);
      queue->set_volume(start_volume * std::cos(angle));
    }
  }
  lock.unlock();
  queue.reset(); // stops the old song
  lock.lock();
  signal->released = true;
  signal->wake.notify_all();
}

} // namespace

std::unique_ptr<FadeCancel> start_fade_out(std::unique_ptr<output::PlaybackQueue> queue,
                                           double seconds, float start_volume) {
  constexpr double kLongest = 1.0e6;
  const double total = seconds > 0.0 ? std::min(seconds, kLongest) : 0.0; // NaN gives 0
  const auto step = std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::duration<double>(total / kFadeSteps));
  auto signal = std::make_shared<FadeSignal>();
  try {
    std::thread(run_fade, std::move(queue), signal, step, start_volume).detach();
  } catch (const std::system_error&) {
    // No thread: the old song simply stops now (its queue went with the failed thread's state).
    std::lock_guard lock(signal->mutex);
    signal->released = true;
  }
  return std::make_unique<FadeCancel>(std::move(signal));
}

} // namespace corvella::audio::detail
