// Renaming a singer for the session. The views show the new name, since they read names from the
// singer store; the names recorded in requests stay. Runs under the owner's session lock.
#pragma once

#include "corvella/rotation/models/ids.h"
#include "corvella/rotation/models/session.h"

#include <string>

namespace corvella::rotation {

// Renames the singer in the singer store; names recorded in requests stay. Unknown ids change
// nothing.
void change_stage_name(Session& session, const SingerId& singer, std::string new_name);

} // namespace corvella::rotation
