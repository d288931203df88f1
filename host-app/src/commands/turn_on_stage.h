// The turn on stage, as the commands that advance the show check it. A caller may say which
// turn it decided on: the turn it ends or whose song it stops, or none when it starts a turn
// between turns. An advance decided on a turn that is no longer on stage is refused with
// `kTurnChanged`, the text the audio thread's auto-advance gives too. Private to the commands;
// called with the session locked, and the caller acts under that same lock.
#pragma once

#include "corvella/host/state/turn_on_stage.h"
#include "corvella/rotation/models/session.h"

#include <expected>
#include <string>
#include <string_view>

namespace corvella::host::commands {

// Succeeds while the request `turn` (its id text) is on stage. Errors: `kTurnChanged`, or
// "Invalid request_id: {}" for text that is no request id.
[[nodiscard]] std::expected<void, std::string> check_on_stage(const rotation::Session& session,
                                                              std::string_view turn);

// Succeeds while no turn is on stage. Error: `kTurnChanged`.
[[nodiscard]] std::expected<void, std::string>
check_between_turns(const rotation::Session& session);

} // namespace corvella::host::commands
