// Small pieces shared by the command groups: id arguments, finding a singer by stage name, and
// joining names. Private to the commands.
#pragma once

#include "corvella/rotation/models/ids.h"
#include "corvella/rotation/models/session.h"

#include <cstdint>
#include <expected>
#include <fmt/format.h>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvella::host::commands {

// "Invalid singer_id: {}" / "Invalid request_id: {}" with the UUID parser's description.
[[nodiscard]] std::expected<rotation::SingerId, std::string> parse_singer_id(std::string_view text);
[[nodiscard]] std::expected<rotation::RequestId, std::string>
parse_request_id(std::string_view text);

// The first singer (earliest given the name) whose stage name is exactly `name`.
[[nodiscard]] std::optional<rotation::SingerId> find_singer(const rotation::Session& session,
                                                            std::string_view name);

// Whether the request lists the singer among its singer ids.
[[nodiscard]] bool lists_singer(const rotation::Request& request, const rotation::SingerId& singer);

// "Singer not found: {}" quoting the name as received.
[[nodiscard]] std::string singer_not_found(std::string_view name);

// The names joined with " + ", as the host's own texts show several singers.
[[nodiscard]] std::string join_singers(const std::vector<std::string>& names);

// `value` as a u32, or 0 when it does not fit.
[[nodiscard]] inline std::uint32_t to_u32_or_zero(std::uint64_t value) {
  return value > std::numeric_limits<std::uint32_t>::max() ? 0 : static_cast<std::uint32_t>(value);
}

} // namespace corvella::host::commands
