/*
 * Parses a caller's request id text and checks it against the turn on stage, or checks that no
 * turn is on stage. Each failure comes back as text for the command to return.
 */
#include "commands/turn_on_stage.h"

#include "commands/command_helpers.h"

namespace corvella::host::commands {

std::expected<void, std::string> check_on_stage(const rotation::Session& session,
                                                std::string_view turn) {
  auto id = parse_request_id(turn);
  if (!id) {
    return std::unexpected(std::move(id.error()));
  }
  return host::check_on_stage(session, *id);
}

std::expected<void, std::string> check_between_turns(const rotation::Session& session) {
  // Any request on stage makes this check fail, whichever turn it is.
  if (turn_on_stage(session) != nullptr) {
    return std::unexpected(std::string(kTurnChanged));
  }
  return {};
}

} // namespace corvella::host::commands
