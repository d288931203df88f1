/*
 * Reads the wall clock at nanosecond precision and hands out one shared instance of each clock
 * type, built on first use.
 */
#include "corvella/support/clock.h"

namespace corvella::support {

UtcTime SystemClock::now() const {
  return std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
}

const SystemClock& SystemClock::instance() {
  static const SystemClock clock;
  return clock;
}

const SteadyClock& SteadyClock::instance() {
  static const SteadyClock clock;
  return clock;
}

} // namespace corvella::support
