// Answers to group invitations: a group request outside a band waits as `PendingApproval`,
// without a slot, until every invited singer has accepted, and is then placed. When some decline,
// it can go ahead with those who accepted, or be cancelled. All run under the owner's session
// lock.
#pragma once

#include "corvella/rotation/engine/placement_error.h"
#include "corvella/rotation/engine/placement_outcome.h"
#include "corvella/rotation/models/context.h"
#include "corvella/rotation/models/ids.h"
#include "corvella/rotation/models/request.h"
#include "corvella/rotation/models/session.h"

#include <expected>

namespace corvella::rotation {

// Records the invited singer's answer (stored as given, `Pending` included) with the time now.
// When every invited singer has then accepted, the request is placed (a failed placement leaves
// it waiting, all accepted) and the result is true. Otherwise true means everyone has answered
// and someone declined. False for an unknown request or a singer who was not invited (nothing
// changed), and while answers are still pending.
bool respond_to_group_invite(Session& session, const RequestId& request, const SingerId& singer,
                             ApprovalStatus answer, const Context& ctx = {});

// Places the request with the singers who accepted; exactly `place_approved_group`.
[[nodiscard]] std::expected<PlacementOutcome, PlacementError>
proceed_with_partial_group(Session& session, const RequestId& request);

// Cancels the request while it waits for approvals; does nothing in any other case.
void cancel_pending_approval(Session& session, const RequestId& request);

} // namespace corvella::rotation
