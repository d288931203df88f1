// The event that tells every page when one of the application's windows is shown or hidden,
// by a host command or by the window system (closing "lyrics" from its title bar hides it).
#pragma once

#include <string>
#include <string_view>

namespace corvella::host {

inline constexpr const char* kWindowVisibilityEvent = "window-visibility-changed";

// {"label":..,"visible":..}, keys in alphabetical order.
[[nodiscard]] std::string window_visibility_payload(std::string_view label, bool visible);

} // namespace corvella::host
