// Cancelling a request for the session: its slot is emptied and it becomes `Cancelled`, unless it
// has already been sung or replaced. Unlike the host's removal, a finished request keeps its
// state. Runs under the owner's session lock.
#pragma once

#include "corvella/rotation/models/ids.h"
#include "corvella/rotation/models/session.h"

namespace corvella::rotation {

// Empties the request's slot and cancels it unless it is completed or modified. Unknown requests
// change nothing; a request without a slot still changes state.
void cancel_request(Session& session, const RequestId& request);

} // namespace corvella::rotation
