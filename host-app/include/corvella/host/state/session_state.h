// The live show: one rotation-engine `Session` behind one mutex, shared by reference count
// between the command registry and the audio thread (which takes it to record a song's end on the
// stage and complete its turn).
// Memory only; a new empty session at every start.
#pragma once

#include "corvella/host/state/guarded.h"
#include "corvella/rotation/models/session.h"

#include <memory>

namespace corvella::host {

using SessionState = Guarded<rotation::Session>;

// A new empty show, ready to be shared.
[[nodiscard]] std::shared_ptr<SessionState> make_session_state();

} // namespace corvella::host
