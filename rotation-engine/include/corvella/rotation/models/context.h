// What the engine's operations draw on from outside: the UTC clock for every time stamp and the
// random source for every fresh id. Both are borrowed and must outlive the call. The default
// uses the system clock and the operating system's generator; tests pass a ManualClock and a
// SeededRandom for reproducible results.
#pragma once

#include "corvella/rotation/models/ids.h"
#include "corvella/support/clock.h"
#include "corvella/support/random.h"
#include "corvella/support/time.h"

namespace corvella::rotation {

struct Context {
  const support::Clock& clock = support::SystemClock::instance();
  support::RandomSource& random = support::SystemRandom::instance();

  [[nodiscard]] support::UtcTime now() const { return clock.now(); }

  template <class IdT> [[nodiscard]] IdT new_id() const { return IdT::generate(random); }
};

} // namespace corvella::rotation
