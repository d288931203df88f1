/*
 * Refuses with kPlaybackChanged when the stage's playback no longer equals the one seen earlier.
 */
#include "corvella/host/state/stage.h"

namespace corvella::host {

std::expected<void, std::string> check_playback(const Stage& stage, StagePlayback seen) {
  if (stage.playback != seen) {
    return std::unexpected(std::string(kPlaybackChanged));
  }
  return {};
}

} // namespace corvella::host
