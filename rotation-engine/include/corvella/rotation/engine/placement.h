// Solo placement: a request goes to the end of the lowest-numbered round, counted from round 1
// whatever the play pointer, in which its singer has no turn yet, either in a slot or recorded
// by a request of any state. The duplicate rule runs first. All operations run under the owner's
// session lock.
#pragma once

#include "corvella/rotation/engine/placement_error.h"
#include "corvella/rotation/engine/placement_outcome.h"
#include "corvella/rotation/models/context.h"
#include "corvella/rotation/models/ids.h"
#include "corvella/rotation/models/round_number.h"
#include "corvella/rotation/models/session.h"
#include "corvella/support/message_format.h"

#include <expected>
#include <span>

namespace corvella::rotation {

// Places a queued solo request for the singer and song. Fails with `SingerNotFound` for an id
// missing from the singer store and `SongAlreadyTaken` under the duplicate rule; on failure the
// session is unchanged. The pause flag and the play pointer are not looked at.
[[nodiscard]] std::expected<PlacementOutcome, PlacementError>
place_solo(Session& session, const SingerId& singer, const SongId& song, const Context& ctx = {});

// The first round number in which none of the singers has a turn: no occupied slot lists them,
// and (for singers in the store) no request of any state records that round while listing them
// by id or by a guest name equal to their stage name ignoring letter case. 1 for an empty list.
// Changes nothing and creates no round.
[[nodiscard]] RoundNumber find_lowest_free_round_for_singers(const Session& session,
                                                             std::span<const SingerId> singers);

} // namespace corvella::rotation
