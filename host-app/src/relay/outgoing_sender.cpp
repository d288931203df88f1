/*
 * Pairs the outgoing queue with a shared wake hook: a successful send calls whatever wake function
 * the writer attached, under a mutex that also guards attach and detach.
 */
#include "corvella/host/relay/outgoing_sender.h"

namespace corvella::host {

void WriterWakeup::notify() const {
  std::lock_guard lock(mutex_);
  if (wake_) {
    wake_();
  }
}

void WriterWakeup::attach(std::function<void()> wake) {
  std::lock_guard lock(mutex_);
  wake_ = std::move(wake);
}

void WriterWakeup::detach() {
  // Declared before the lock, so the old function's captures are destroyed only after the mutex is
  // released.
  std::function<void()> gone;
  std::lock_guard lock(mutex_);
  std::swap(gone, wake_);
}

bool OutgoingSender::send(relay::HostMessage message) const {
  if (!queue_.send(std::move(message))) {
    return false;
  }
  wake();
  return true;
}

void OutgoingSender::wake() const {
  if (wakeup_) {
    wakeup_->notify();
  }
}

} // namespace corvella::host
