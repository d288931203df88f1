#include "corvella/host/state/turn_on_stage.h"

namespace corvella::host {

const rotation::Request* turn_on_stage(const rotation::Session& session) {
  return session.is_playing ? session.playing_request() : nullptr;
}

std::expected<void, std::string> check_on_stage(const rotation::Session& session,
                                                const rotation::RequestId& turn) {
  const rotation::Request* on_stage = turn_on_stage(session);
  if (on_stage == nullptr || on_stage->id != turn) {
    return std::unexpected(std::string(kTurnChanged));
  }
  return {};
}

} // namespace corvella::host
