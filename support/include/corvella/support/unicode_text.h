// Unicode letter case and white space (ICU, root locale, full mappings), the one set of rules
// every area uses where names compare ignoring case. Pure functions, safe from any thread.
#pragma once

#include <string>
#include <string_view>

namespace corvella::support {

// Full lower-casing with context-sensitive mappings such as final sigma; every ill-formed part
// of `text` becomes U+FFFD first.
[[nodiscard]] std::string lower_case(std::string_view text);

// Full upper-casing ("ß" gives "SS"); every ill-formed part of `text` becomes U+FFFD first.
[[nodiscard]] std::string upper_case(std::string_view text);

// True when `a` and `b` are equal under Unicode default case folding; texts that are not valid
// UTF-8 are compared byte for byte ignoring ASCII letter case.
[[nodiscard]] bool equal_ignoring_case(std::string_view a, std::string_view b);

// A key of `text` under the same rule: equal_ignoring_case(a, b) exactly when
// case_folded(a) == case_folded(b). Valid UTF-8 gives its default case folding; other text gives
// its bytes with the ASCII letters lower-cased, which stay ill-formed and so never equal a folding.
[[nodiscard]] std::string case_folded(std::string_view text);

// Returns `text` without the characters of the Unicode White_Space property at both ends.
[[nodiscard]] std::string_view trim_white_space(std::string_view text);

} // namespace corvella::support
