/*
 * Implements the command helpers: id parsing that prefixes the parser's message with the
 * argument's name, singer lookup by stage name, request membership checks and message text.
 */
#include "commands/command_helpers.h"

#include <algorithm>

namespace corvella::host::commands {

std::expected<rotation::SingerId, std::string> parse_singer_id(std::string_view text) {
  auto id = rotation::SingerId::parse(text);
  if (!id) {
    // The parser's message follows the prefix, so any parse failure reads "Invalid singer_id: "
    // and then its reason.
    return std::unexpected(fmt::format("Invalid singer_id: {}", id.error().message()));
  }
  return *id;
}

std::expected<rotation::RequestId, std::string> parse_request_id(std::string_view text) {
  auto id = rotation::RequestId::parse(text);
  if (!id) {
    return std::unexpected(fmt::format("Invalid request_id: {}", id.error().message()));
  }
  return *id;
}

std::optional<rotation::SingerId> find_singer(const rotation::Session& session,
                                              std::string_view name) {
  const auto ids = session.singers.find_by_name(name);
  if (ids.empty()) {
    return std::nullopt;
  }
  // When several singers share the name, the first id that find_by_name returns is used and the
  // rest are ignored.
  return ids.front();
}

bool lists_singer(const rotation::Request& request, const rotation::SingerId& singer) {
  return std::ranges::find(request.singer_ids, singer) != request.singer_ids.end();
}

std::string singer_not_found(std::string_view name) {
  return fmt::format("Singer not found: {}", name);
}

std::string join_singers(const std::vector<std::string>& names) {
  // For example {"Ann", "Bo"} gives "Ann + Bo", and an empty list gives an empty string.
  return fmt::format("{}", fmt::join(names, " + "));
}

} // namespace corvella::host::commands
