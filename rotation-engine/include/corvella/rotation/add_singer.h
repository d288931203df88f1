// Adding a singer to the show: a new singer with a fresh id joins the session's singer store.
// Runs under the owner's session lock.
#pragma once

#include "corvella/rotation/models/context.h"
#include "corvella/rotation/models/ids.h"
#include "corvella/rotation/models/session.h"

#include <string>

namespace corvella::rotation {

// Stores a new singer with a fresh id and the name as given (created now, not paused); names are
// not checked, so an empty or shared name is accepted. Returns the new id.
SingerId add_singer(Session& session, std::string stage_name, const Context& ctx = {});

} // namespace corvella::rotation
