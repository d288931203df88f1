// Unicode text helpers of the scanner: white-space trimming, full upper-casing and comparison
// ignoring case (ICU).
// Pure functions on valid UTF-8, safe from any thread.
#pragma once

#include <string>
#include <string_view>

namespace corvella::catalog::detail {

// Returns `text` without the characters of the Unicode White_Space property at both ends.
[[nodiscard]] std::string_view trim_white_space(std::string_view text);

// Returns `text` upper-cased by the locale-independent full Unicode mapping ("ß" gives "SS").
[[nodiscard]] std::string to_upper(std::string_view text);

// True when `a` and `b` are equal under Unicode default case folding; texts that are not valid
// UTF-8 are compared byte for byte ignoring ASCII letter case.
[[nodiscard]] bool equal_ignoring_case(std::string_view a, std::string_view b);

} // namespace corvella::catalog::detail
