// What a successful placement reports: the request, where its slot went, and whether it was
// placed at once or stored to wait for approvals. A plain value.
#pragma once

#include "corvella/rotation/models/ids.h"
#include "corvella/rotation/models/round_number.h"

#include <cstddef>

namespace corvella::rotation {

enum class PlacementKind {
  Placed,            // the request has its slot
  AwaitingApprovals, // a group request stored without a slot; round and position are 0
};

struct PlacementOutcome {
  RequestId request_id;
  std::size_t position = 0;
  RoundNumber round = 0;
  PlacementKind kind = PlacementKind::Placed;
  friend bool operator==(const PlacementOutcome&, const PlacementOutcome&) = default;
};

} // namespace corvella::rotation
