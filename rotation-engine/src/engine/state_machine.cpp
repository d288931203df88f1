/*
 * Formats a rejected state transition as a message naming both states.
 */
#include "corvella/rotation/engine/state_machine.h"

#include <fmt/format.h>

namespace corvella::rotation {

std::string StateTransitionError::message() const {
  return fmt::format("invalid transition from {} to {}", from, to);
}

} // namespace corvella::rotation
