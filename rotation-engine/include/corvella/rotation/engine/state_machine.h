// The error of the request state rules: a move from one state to another that the rules do not
// allow. The engine's operations change states directly under the conditions each one states,
// so none of them produces this error; it is kept for callers that check a move themselves.
#pragma once

#include "corvella/rotation/models/request.h"
#include "corvella/support/message_format.h"

#include <string>

namespace corvella::rotation {

struct StateTransitionError {
  RequestStatus from;
  RequestStatus to;

  // "invalid transition from {from} to {to}", both as status texts.
  [[nodiscard]] std::string message() const;

  friend bool operator==(const StateTransitionError&, const StateTransitionError&) = default;
};

} // namespace corvella::rotation
