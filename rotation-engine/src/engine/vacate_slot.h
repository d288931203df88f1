// Emptying a request's slot, shared by the operations that withdraw or replace a request.
#pragma once

#include "corvella/rotation/models/request.h"
#include "corvella/rotation/models/rotation.h"

namespace corvella::rotation::detail {

// Empties the request's slot (found by `Rotation::find_request_slot`), when it has one.
inline void vacate_slot(Rotation& rotation, const Request& request) {
  if (const auto slot = rotation.find_request_slot(request)) {
    rotation.slot(*slot) = Empty{};
  }
}

} // namespace corvella::rotation::detail
