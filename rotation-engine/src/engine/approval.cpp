/*
 * Records singers' answers to a group invite and decides when the group is placed, either once
 * every approval is accepted or on demand with whoever accepted.
 */
#include "corvella/rotation/engine/approval.h"

#include "corvella/rotation/engine/group_placement.h"

#include <algorithm>

namespace corvella::rotation {

bool respond_to_group_invite(Session& session, const RequestId& id, const SingerId& singer,
                             ApprovalStatus answer, const Context& ctx) {
  Request* request = session.get_request_mut(id);
  if (request == nullptr) {
    return false;
  }
  // Only the first approval entry for this singer is updated.
  const auto approval = std::ranges::find(request->approvals, singer, &GroupApproval::singer_id);
  if (approval == request->approvals.end()) {
    return false;
  }
  approval->status = answer;
  approval->responded_at = ctx.now();
  // Returns true here whether or not placement succeeds.
  if (request->all_approved()) {
    // A refused placement leaves the request waiting; proceed_with_partial_group can retry.
    (void)place_approved_group(session, id);
    return true;
  }
  const bool none_pending = std::ranges::none_of(request->approvals, [](const GroupApproval& a) {
    return a.status == ApprovalStatus::Pending;
  });
  // Otherwise true only once no answer is pending and at least one singer declined; false while
  // any answer is still pending.
  return none_pending && request->any_declined();
}

std::expected<PlacementOutcome, PlacementError> proceed_with_partial_group(Session& session,
                                                                           const RequestId& id) {
  return place_approved_group(session, id);
}

void cancel_pending_approval(Session& session, const RequestId& id) {
  // Requests in any other status are left as they are.
  if (Request* request = session.get_request_mut(id);
      request != nullptr && request->status == RequestStatus::PendingApproval) {
    request->status = RequestStatus::Cancelled;
  }
}

} // namespace corvella::rotation
