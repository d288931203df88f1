// The placement step that solo and group placement share.
#pragma once

#include "corvella/rotation/engine/placement_outcome.h"
#include "corvella/rotation/models/request.h"
#include "corvella/rotation/models/session.h"

namespace corvella::rotation::detail {

// Appends a slot holding the request's singers at the end of the lowest free round for them
// (creating it), records that round and position in the request and makes it `Queued`. The
// request may or may not be stored yet; the caller stores it. Returns the `Placed` outcome.
PlacementOutcome queue_in_lowest_free_round(Session& session, Request& request);

} // namespace corvella::rotation::detail
