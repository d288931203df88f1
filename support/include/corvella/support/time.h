// UTC date-times and their RFC 3339 text.
//
// `UtcTime` counts nanoseconds since the Unix epoch (UTC), which covers the years 1678-2261.
// The writer gives seconds, then a 3, 6 or 9 digit fraction only when the sub-second part is
// not zero, then "Z" or, when asked, the numeric offset "+00:00". The reader accepts any RFC 3339
// offset and converts it to UTC; it is lenient in that a blank or a lower-case "t" may separate
// date and time, blanks may stand before the offset, and "UTC" in any case may stand for a zero
// offset.
#pragma once

#include <chrono>
#include <expected>
#include <string>
#include <string_view>

namespace corvella::support {

using UtcTime = std::chrono::sys_time<std::chrono::nanoseconds>;

// How the writer marks the time as UTC.
enum class UtcSuffix { Z, NumericOffset };

[[nodiscard]] std::string format_rfc3339(UtcTime t, UtcSuffix suffix = UtcSuffix::Z);

// Error text describes what was wrong with the input.
[[nodiscard]] std::expected<UtcTime, std::string> parse_rfc3339(std::string_view text);

} // namespace corvella::support
