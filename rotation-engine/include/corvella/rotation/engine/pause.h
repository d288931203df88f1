// Pause and unpause. A paused singer keeps their slots but is passed over by the next-up search
// while every singer of a slot is paused; the pause lasts one hour. Unpausing moves the singer's
// next slot forward, to the play pointer or directly behind the turn being sung; the expiry check
// ends run-out pauses and withdraws those singers' turns. All run under the owner's session lock.
#pragma once

#include "corvella/rotation/models/context.h"
#include "corvella/rotation/models/ids.h"
#include "corvella/rotation/models/session.h"
#include "corvella/support/time.h"

#include <chrono>
#include <vector>

namespace corvella::rotation {

inline constexpr std::chrono::seconds kPauseLength{3600};

// Pauses the singer until one hour from now (restarting the hour when already paused). No slot
// or request changes. Unknown ids change nothing.
void pause_singer(Session& session, const SingerId& singer, const Context& ctx = {});

// Ends the singer's pause and moves the singer's next slot (at or after the play pointer) into
// the current round, leaving `Empty` in its old place: directly behind the turn being sung while
// one is, else to the pointer's position, so the singer sings next either way. A singer whose
// next slot is the turn on stage keeps their slots. False, with nothing changed, for an unknown
// or unpaused singer.
bool unpause_singer(Session& session, const SingerId& singer);

// Ends every pause whose expiry is strictly earlier than `now`; each such singer's slots (in
// every round) are emptied and their queued or playing requests cancelled. Returns the singers
// whose pause ended, in the singer map's order.
std::vector<SingerId> check_pause_expiry(Session& session, support::UtcTime now);

} // namespace corvella::rotation
