// UTC date-times and their RFC 3339 text.
//
// `UtcTime` counts nanoseconds since the Unix epoch (UTC), which covers the years 1678-2261.
// The writer gives seconds, then a 3, 6 or 9 digit fraction only when the sub-second part is
// not zero, then "Z" or, when asked, the numeric offset "+00:00". The reader accepts any RFC 3339
// offset and converts it to UTC; it is lenient in that a blank or a lower-case "t" may separate
// date and time, blanks may stand before the offset, and "UTC" in any case may stand for a zero
// offset.
#pragma once

#include "corvella/support/text_error.h"

#include <chrono>
#include <expected>
#include <string>
#include <string_view>

namespace corvella::support {

using UtcTime = std::chrono::sys_time<std::chrono::nanoseconds>;

// A refused date-time text; `message()` says what was wrong with it
// ("invalid RFC 3339 date-time: bad date").
using TimeParseError = TextError<struct TimeParseTag>;

// How the writer marks the time as UTC.
enum class UtcSuffix { Z, NumericOffset };

[[nodiscard]] std::string format_rfc3339(UtcTime t, UtcSuffix suffix = UtcSuffix::Z);

[[nodiscard]] std::expected<UtcTime, TimeParseError> parse_rfc3339(std::string_view text);

} // namespace corvella::support
