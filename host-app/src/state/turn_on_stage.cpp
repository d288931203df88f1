/*
 * Finds the request on stage, only while the session is playing, and checks that a remembered turn
 * still matches it.
 */
#include "corvella/host/state/turn_on_stage.h"

namespace corvella::host {

const rotation::Request* turn_on_stage(const rotation::Session& session) {
  return session.is_playing ? session.playing_request() : nullptr;
}

std::expected<void, std::string> check_on_stage(const rotation::Session& session,
                                                const std::optional<rotation::RequestId>& turn) {
  const rotation::Request* on_stage = turn_on_stage(session);
  // An empty stage matches only an absent turn; otherwise the two ids must be equal.
  const bool same = on_stage == nullptr ? !turn.has_value() : turn == on_stage->id;
  if (!same) {
    return std::unexpected(std::string(kTurnChanged));
  }
  return {};
}

} // namespace corvella::host
