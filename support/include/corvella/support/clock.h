// Clock interfaces: the UTC wall clock and a monotonic clock, each with a real
// implementation and a settable one for tests. All implementations are thread-safe.
#pragma once

#include "corvella/support/time.h"

#include <atomic>
#include <chrono>

namespace corvella::support {

class Clock {
public:
  virtual ~Clock() = default;
  [[nodiscard]] virtual UtcTime now() const = 0;
};

// The system's UTC clock.
class SystemClock final : public Clock {
public:
  [[nodiscard]] UtcTime now() const override;
  // One shared instance for callers that take a `const Clock&`.
  static const SystemClock& instance();
};

// A clock that stands still until a test sets or advances it.
class ManualClock final : public Clock {
public:
  explicit ManualClock(UtcTime start = UtcTime{}) : ns_(start.time_since_epoch().count()) {}
  [[nodiscard]] UtcTime now() const override {
    return UtcTime{std::chrono::nanoseconds{ns_.load()}};
  }
  void set(UtcTime t) { ns_.store(t.time_since_epoch().count()); }
  void advance(std::chrono::nanoseconds d) { ns_.fetch_add(d.count()); }

private:
  std::atomic<std::chrono::nanoseconds::rep> ns_;
};

// Monotonic time for measuring durations (playback position, timeouts).
class MonotonicClock {
public:
  using time_point = std::chrono::steady_clock::time_point;
  virtual ~MonotonicClock() = default;
  [[nodiscard]] virtual time_point now() const = 0;
};

class SteadyClock final : public MonotonicClock {
public:
  [[nodiscard]] time_point now() const override { return std::chrono::steady_clock::now(); }
  static const SteadyClock& instance();
};

class ManualMonotonicClock final : public MonotonicClock {
public:
  [[nodiscard]] time_point now() const override {
    return time_point{std::chrono::steady_clock::duration{ticks_.load()}};
  }
  void advance(std::chrono::steady_clock::duration d) { ticks_.fetch_add(d.count()); }

private:
  std::atomic<std::chrono::steady_clock::duration::rep> ticks_{0};
};

} // namespace corvella::support
