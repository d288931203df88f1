// Small helpers shared by the rotation tests: readable fixed ids and a fixed clock.
#pragma once

#include "corvella/rotation/models/ids.h"
#include "corvella/support/clock.h"
#include "corvella/support/time.h"

#include <chrono>
#include <fmt/format.h>
#include <string>

namespace corvella::rotation::testing {

// An id whose text ends in the given number, e.g. id<SingerId>(1) is 00000000-...-000000000001.
template <class IdT> IdT id(unsigned n) {
  return *IdT::parse(fmt::format("00000000-0000-4000-8000-{:012x}", n));
}

inline support::UtcTime at(std::string_view rfc3339) {
  return *support::parse_rfc3339(rfc3339);
}

inline const support::UtcTime kT0 = at("2024-05-01T20:00:00Z");

} // namespace corvella::rotation::testing
