// Group placement: two to four people (singers and guest names) share one turn. A band song or a
// group of guests only is queued at once; any other group waits for every singer's approval and
// is placed once they have accepted. All run under the owner's session lock.
#pragma once

#include "corvella/rotation/engine/placement_error.h"
#include "corvella/rotation/engine/placement_outcome.h"
#include "corvella/rotation/models/context.h"
#include "corvella/rotation/models/ids.h"
#include "corvella/rotation/models/session.h"

#include <expected>
#include <string>
#include <vector>

namespace corvella::rotation {

// Places a group request. Checks, in this order, the first failing giving the error and nothing
// changed: 2-4 people counting singers and guests (`InvalidGroupSize`), every singer in the store
// (`SingerNotFound`), the duplicate rule (`SongAlreadyTaken`), then with the band flag two or
// more singers all of one band (`InvalidBandGroup`), without it an account for every singer
// (`NonAccountSinger`). A band song, or a group of guests only, is queued at once in
// the lowest free round of its singers; any other group is stored `PendingApproval` without a
// slot and reported as `AwaitingApprovals` with round and position 0.
[[nodiscard]] std::expected<PlacementOutcome, PlacementError>
place_group(Session& session, std::vector<SingerId> singers, std::vector<std::string> guests,
            const SongId& song, bool is_band_song, const Context& ctx = {});

// Places a group request that waits for approvals with the singers who accepted (all singer ids
// when it has no approvals). Refused with `RequestNotFound` unless the request is
// `PendingApproval`, with `InvalidGroupSize` when the accepted singers and the guests are fewer
// than two, and with `SongAlreadyTaken` when another request or the log holds the song. Keeps the
// request's stage names, approvals and guests.
[[nodiscard]] std::expected<PlacementOutcome, PlacementError>
place_approved_group(Session& session, const RequestId& request);

} // namespace corvella::rotation
