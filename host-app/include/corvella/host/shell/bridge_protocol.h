// The page side of the bridge and the texts that cross it.
//
// The native shell injects `bridge_user_script` into every page at document start. It defines
// `window.corvella` (invoke, listen, pickFolder) and `window.corvellaWindowLabel`, and talks to
// the shell through the script message handler "corvella", whose replies are JSON texts made by
// `bridge_reply_value` / `bridge_reply_error`: the script resolves the page's promise with the
// value or rejects it with the error text. Events come back as `event_delivery_script` calls.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace corvella::host {

// Name of the script message handler the page posts to.
inline constexpr std::string_view kBridgeHandlerName = "corvella";

[[nodiscard]] std::string bridge_user_script(std::string_view window_label);

// {"ok":true,"value":<json>}; REQUIRES: `json` is one well-formed JSON value.
[[nodiscard]] std::string bridge_reply_value(std::string_view json);
// {"ok":false,"error":"<text>"}
[[nodiscard]] std::string bridge_reply_error(std::string_view text);

// `text` as a JSON string value.
[[nodiscard]] std::string json_text(std::string_view text);

// A script that hands {event, payload} to the page's listeners with the given subscription ids.
// REQUIRES: `payload_json` is one well-formed JSON value.
[[nodiscard]] std::string event_delivery_script(std::span<const std::uint64_t> ids,
                                                std::string_view event,
                                                std::string_view payload_json);

} // namespace corvella::host
