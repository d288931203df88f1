// Changing a request: the old request is replaced by a new one for another song or other
// singers, placed solo or as a group. Runs under the owner's session lock.
#pragma once

#include "corvella/rotation/engine/placement_error.h"
#include "corvella/rotation/engine/placement_outcome.h"
#include "corvella/rotation/models/context.h"
#include "corvella/rotation/models/ids.h"
#include "corvella/rotation/models/session.h"

#include <expected>
#include <vector>

namespace corvella::rotation {

// Replaces a request by a new one for `song` and `singers`: the old one becomes `Modified` and
// its slot empty (kept so when the new placement fails), then one singer is placed solo and any
// other list as a group, a band song when all its singers share a band. Refused with
// `RequestNotFound`, changing nothing, when the request is unknown.
[[nodiscard]] std::expected<PlacementOutcome, PlacementError>
modify_request(Session& session, const RequestId& request, const SongId& song,
               std::vector<SingerId> singers, const Context& ctx = {});

} // namespace corvella::rotation
