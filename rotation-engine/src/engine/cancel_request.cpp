/*
 * Cancels a request and frees its rotation slot; unknown ids change nothing.
 */
#include "corvella/rotation/engine/cancel_request.h"

#include "vacate_slot.h"

namespace corvella::rotation {

void cancel_request(Session& session, const RequestId& request_id) {
  Request* request = session.get_request_mut(request_id);
  if (request == nullptr) {
    return;
  }
  detail::vacate_slot(session.rotation, *request);
  // The slot is freed in every status, but Completed and Modified requests keep their status.
  if (request->status != RequestStatus::Completed && request->status != RequestStatus::Modified) {
    request->status = RequestStatus::Cancelled;
  }
}

} // namespace corvella::rotation
