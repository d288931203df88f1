/*
 * Checks that what a caller last saw of the stage still holds before a command acts on it.
 */
#include "corvella/host/commands/decided_on.h"

#include "commands/command_helpers.h"
#include "corvella/host/state/turn_on_stage.h"

namespace corvella::host::commands {

std::expected<void, std::string> check_decided_on(const rotation::Session& session,
                                                  const Stage& stage, const DecidedOn& seen) {
  // Each field that is set is checked in turn and the first mismatch is returned; unset fields are
  // skipped, so an empty DecidedOn passes.
  if (seen.request_id) {
    auto id = parse_request_id(*seen.request_id);
    if (!id) {
      return std::unexpected(std::move(id.error()));
    }
    // A malformed id fails before the stage is consulted.
    if (auto on_stage = check_on_stage(session, *id); !on_stage) {
      return on_stage;
    }
  }
  if (seen.between_turns) {
    if (auto free = check_on_stage(session, std::nullopt); !free) {
      return free;
    }
  }
  if (seen.playback) {
    return check_playback(stage, *seen.playback);
  }
  return {};
}

} // namespace corvella::host::commands
