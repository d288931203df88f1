// The sending end of one relay connection's outgoing queue, and the wake-up of the writer that
// empties it.
//
// `OutgoingSender::send` puts a message on the queue without blocking and then wakes the
// connection's writer, so the writer sleeps while the queue is empty instead of looking at it
// over and over. A sender without a wake-up (a queue the tests read themselves) only queues.
// Copies share the queue and the wake-up. All operations are thread-safe.
#pragma once

#include "corvella/relay/protocol/host_message.h"
#include "corvella/support/channel.h"

#include <functional>
#include <memory>
#include <mutex>

namespace corvella::host {

using HostMessageSender = support::Sender<relay::HostMessage>;
using HostMessageReceiver = support::Receiver<relay::HostMessage>;

// Wakes one writer. The writer attaches a wake function while it runs (it must make the writer's
// current or next wait return) and detaches it before it goes; `notify` calls it meanwhile and
// does nothing otherwise. Held by shared owner by the senders and the writer.
class WriterWakeup {
public:
  void notify() const;
  void attach(std::function<void()> wake);
  void detach();

private:
  mutable std::mutex mutex_;
  std::function<void()> wake_; // guarded by mutex_
};

class OutgoingSender {
public:
  // A closed sender: every message is dropped.
  OutgoingSender() = default;
  OutgoingSender(HostMessageSender queue, std::shared_ptr<WriterWakeup> wakeup = nullptr)
      : queue_(std::move(queue)), wakeup_(std::move(wakeup)) {}

  // Queues the message and wakes the writer; false (the message dropped) when the queue is
  // closed.
  bool send(relay::HostMessage message) const;
  // Wakes the writer without a message, to make it look at its stop conditions.
  void wake() const;
  // True when a send would fail.
  [[nodiscard]] bool is_closed() const { return queue_.is_closed(); }

private:
  HostMessageSender queue_;
  std::shared_ptr<WriterWakeup> wakeup_;
};

} // namespace corvella::host
