// The turn on stage: the show's playing request while the session is playing. Every advance
// decided on a turn (a window's press, the audio thread's end of a song) checks that the turn
// is still on stage and is refused with one text when it is not, so that the show advances once
// however many of them race. Called with the session locked; the caller acts under that lock.
#pragma once

#include "corvella/rotation/models/ids.h"
#include "corvella/rotation/models/session.h"

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace corvella::host {

// The refusal of an advance decided on a turn that is no longer on stage.
inline constexpr std::string_view kTurnChanged = "The turn on stage has changed";

// The playing request while the session is playing: null between turns.
[[nodiscard]] const rotation::Request* turn_on_stage(const rotation::Session& session);

// Succeeds while the request `turn` is on stage, or, for none, while nobody is. Error:
// `kTurnChanged`.
[[nodiscard]] std::expected<void, std::string>
check_on_stage(const rotation::Session& session, const std::optional<rotation::RequestId>& turn);

} // namespace corvella::host
