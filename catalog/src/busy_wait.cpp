#include "busy_wait.h"

#include <atomic>
#include <thread>

namespace corvella::catalog::detail {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kPoll = std::chrono::milliseconds(1);
// A writer that has not polled for this long has the lock or has given up.
constexpr auto kQuiet = std::chrono::milliseconds(4);

// When a connection of this process last polled for a lock, in steady-clock ticks.
std::atomic<Clock::rep> last_poll{0};

// The virtual machine steps between two looks at the stop: a few microseconds of work.
constexpr int kStepsBetweenLooks = 1000;

int on_busy(void* context, int attempts) {
  const BusyWait& wait = *static_cast<const BusyWait*>(context);
  if (wait.stop.stop_requested()) {
    return 0;
  }
  // The start of this thread's current wait: a thread waits for one lock at a time.
  thread_local Clock::time_point started;
  const auto now = Clock::now();
  if (attempts == 0) {
    started = now;
  }
  if (now - started >= wait.timeout) {
    return 0;
  }
  last_poll.store(now.time_since_epoch().count(), std::memory_order_relaxed);
  std::this_thread::sleep_for(kPoll);
  return 1;
}

// Nonzero interrupts the running statement.
int on_progress(void* context) {
  return static_cast<const BusyWait*>(context)->stop.stop_requested() ? 1 : 0;
}

} // namespace

bool writers_waiting() {
  const auto polled = Clock::time_point(Clock::duration(last_poll.load(std::memory_order_relaxed)));
  return Clock::now() - polled < kQuiet;
}

void install_busy_wait(sqlite3* db, const BusyWait& wait) {
  sqlite3_busy_handler(db, on_busy, const_cast<BusyWait*>(&wait));
  if (wait.stop.stop_possible()) {
    sqlite3_progress_handler(db, kStepsBetweenLooks, on_progress, const_cast<BusyWait*>(&wait));
  }
}

void let_waiting_writers_in(std::chrono::milliseconds longest) {
  const auto deadline = Clock::now() + longest;
  while (writers_waiting() && Clock::now() < deadline) {
    std::this_thread::sleep_for(kPoll);
  }
}

} // namespace corvella::catalog::detail
