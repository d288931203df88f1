// UTF-8 validation and lossy conversion.
// Pure functions, safe from any thread.
#pragma once

#include <string>
#include <string_view>

namespace corvella::support {

// True when `bytes` is well-formed UTF-8 (no surrogates, no overlong forms, at most U+10FFFF).
[[nodiscard]] bool is_valid_utf8(std::string_view bytes);

// Returns `bytes` with every maximal ill-formed subpart replaced by one U+FFFD.
[[nodiscard]] std::string utf8_lossy(std::string_view bytes);

} // namespace corvella::support
