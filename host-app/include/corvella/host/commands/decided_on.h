// What a caller says it decided on when it changes the show or its playback: the turn it saw on
// stage (a request id, or nobody between turns) and the playback it saw. A part left out is not
// checked, so a call without them acts as it always did. The command checks them with the
// session locked (and the stage after it) and acts under that same hold, so a call decided on a
// state that is gone (another window, a late answer or the audio thread has changed it) is
// refused and changes nothing.
#pragma once

#include "corvella/host/state/stage.h"
#include "corvella/rotation/models/session.h"

#include <expected>
#include <optional>
#include <string>

namespace corvella::host::commands {

struct DecidedOn {
  std::optional<std::string> request_id; // the turn seen on stage, as request id text
  bool between_turns = false;            // nobody was seen on stage
  std::optional<StagePlayback> playback; // the stage's playback as seen
};

// Succeeds while every part of `seen` holds; the turn is checked first. Errors: "The turn on
// stage has changed", "Invalid request_id: {}" for text that is no request id, "The playback on
// stage has changed". REQUIRES: the session is locked; `stage` was read under that lock.
[[nodiscard]] std::expected<void, std::string>
check_decided_on(const rotation::Session& session, const Stage& stage, const DecidedOn& seen);

} // namespace corvella::host::commands
