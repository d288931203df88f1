// The rotation engine's session-wide entry points, each taking the session first. This header
// gathers them; each is specified beside its kind of work:
//   new_session, end_session        models/session.h
//   add_singer                      here
//   get_rotation_view               rotation_view.h
//   place_solo, place_group, place_approved_group, modify_request  engine/placement.h
//   respond_to_group_invite, proceed_with_partial_group, cancel_pending_approval
//                                   engine/approval.h
//   get_next_up, start_playing, complete_current   engine/advance.h
//   pause_singer, unpause_singer, check_pause_expiry engine/pause.h
//   cancel_request, change_stage_name and the host overrides  engine/host_override.h
//   resolve_name, find_matching_singer               engine/name_resolution.h
//   create_band, leave_band, is_band_group           bands.h
//   save_session, load_session                       session_file.h
#pragma once

#include "corvella/rotation/bands.h"
#include "corvella/rotation/engine/advance.h"
#include "corvella/rotation/engine/approval.h"
#include "corvella/rotation/engine/duplicate.h"
#include "corvella/rotation/engine/host_override.h"
#include "corvella/rotation/engine/name_resolution.h"
#include "corvella/rotation/engine/pause.h"
#include "corvella/rotation/engine/placement.h"
#include "corvella/rotation/models/context.h"
#include "corvella/rotation/models/session.h"
#include "corvella/rotation/rotation_view.h"
#include "corvella/rotation/session_file.h"

#include <string>

namespace corvella::rotation {

// Stores a new singer with a fresh id and the name as given (created now, not paused); names are
// not checked, so an empty or shared name is accepted. Returns the new id.
SingerId add_singer(Session& session, std::string stage_name, const Context& ctx = {});

} // namespace corvella::rotation
