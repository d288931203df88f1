// Full Unicode lower-casing (root locale, context-sensitive mappings such as final sigma), used
// where names compare ignoring letter case. Invalid UTF-8 becomes U+FFFD before mapping.
#pragma once

#include <string>
#include <string_view>

namespace corvella::rotation::detail {

[[nodiscard]] std::string unicode_lower(std::string_view text);

} // namespace corvella::rotation::detail
