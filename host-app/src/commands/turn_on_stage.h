// The turn on stage, as the commands that advance the show check it. A caller may say which
// turn it decided on: the turn it ends or whose song it stops, or none when it starts a turn
// between turns. An advance decided on a turn that is no longer on stage is refused with one
// text, so that any number of windows, or of presses, advance the show once. Private to the
// commands; called with the session locked, and the caller acts under that same lock.
#pragma once

#include "corvella/rotation/models/session.h"

#include <expected>
#include <string>
#include <string_view>

namespace corvella::host::commands {

// The refusal of an advance decided on a turn that is no longer on stage.
inline constexpr std::string_view kTurnChanged = "The turn on stage has changed";

// The playing request while the session is playing: null between turns.
[[nodiscard]] const rotation::Request* turn_on_stage(const rotation::Session& session);

// Succeeds while the request `turn` (its id text) is on stage. Errors: `kTurnChanged`, or
// "Invalid request_id: {}" for text that is no request id.
[[nodiscard]] std::expected<void, std::string> check_on_stage(const rotation::Session& session,
                                                              std::string_view turn);

// Succeeds while no turn is on stage. Error: `kTurnChanged`.
[[nodiscard]] std::expected<void, std::string>
check_between_turns(const rotation::Session& session);

} // namespace corvella::host::commands
