// The rotation engine's session-wide entry points, each taking the session first. This header
// gathers them; each is declared beside its kind of work:
//   new_session, end_session                       models/session.h
//   add_singer                                     add_singer.h
//   get_rotation_view                              rotation_view.h
//   place_solo, find_lowest_free_round_for_singers engine/placement.h
//   place_group, place_approved_group              engine/group_placement.h
//   modify_request                                 engine/modify_request.h
//   check_duplicate                                engine/duplicate.h
//   respond_to_group_invite, proceed_with_partial_group, cancel_pending_approval
//                                                  engine/approval.h
//   get_next_up, start_playing, complete_current, cancel_current
//                                                  engine/advance.h
//   pause_singer, unpause_singer, check_pause_expiry engine/pause.h
//   the host overrides                             engine/host_override.h
//   cancel_request                                 engine/cancel_request.h
//   change_stage_name                              engine/change_stage_name.h
//   resolve_name, find_matching_singer             engine/name_resolution.h
//   create_band, leave_band, is_band_group         bands.h
//   save_session, load_session                     session_file.h
#pragma once

#include "corvella/rotation/add_singer.h"
#include "corvella/rotation/bands.h"
#include "corvella/rotation/engine/advance.h"
#include "corvella/rotation/engine/approval.h"
#include "corvella/rotation/engine/cancel_request.h"
#include "corvella/rotation/engine/change_stage_name.h"
#include "corvella/rotation/engine/duplicate.h"
#include "corvella/rotation/engine/group_placement.h"
#include "corvella/rotation/engine/host_override.h"
#include "corvella/rotation/engine/modify_request.h"
#include "corvella/rotation/engine/name_resolution.h"
#include "corvella/rotation/engine/pause.h"
#include "corvella/rotation/engine/placement.h"
#include "corvella/rotation/models/context.h"
#include "corvella/rotation/models/session.h"
#include "corvella/rotation/rotation_view.h"
#include "corvella/rotation/session_file.h"
