/*
 * Converts between UtcTime and RFC 3339 text. format_rfc3339 splits the instant into a calendar
 * day and a time of day, then prints the fraction at the shortest of three precisions.
 * parse_rfc3339 walks the text left to right with one shared cursor through read_digits and
 * expect, and hands what remains to parse_offset. Only after that are the field ranges checked and
 * the value shifted to UTC. Every parse failure comes back as a TimeParseError built by fail.
 */
#include "corvella/support/time.h"

#include <cctype>
#include <fmt/format.h>
#include <limits>

namespace corvella::support {
namespace {

using std::chrono::days;
using std::chrono::nanoseconds;
using std::chrono::seconds;

// Reads exactly `width` ASCII digits at `pos`.
bool read_digits(std::string_view s, std::size_t& pos, std::size_t width, int& out) {
  // The bounds check comes first so a short text fails instead of reading past its end; on any
  // failure `pos` and `out` are left unchanged.
  if (pos + width > s.size()) {
    return false;
  }
  int v = 0;
  for (std::size_t i = 0; i < width; ++i) {
    const char c = s[pos + i];
    if (c < '0' || c > '9') {
      return false;
    }
    // At the widths used here (2 and 4) v stays below 10000, so it cannot overflow.
    v = v * 10 + (c - '0');
  }
  out = v;
  pos += width;
  return true;
}

bool expect(std::string_view s, std::size_t& pos, char c) {
  if (pos < s.size() && s[pos] == c) {
    ++pos;
    return true;
  }
  return false;
}

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

std::unexpected<TimeParseError> fail(std::string_view what) {
  return std::unexpected(TimeParseError(fmt::format("invalid RFC 3339 date-time: {}", what)));
}

// Parses the UTC offset at the end of the text, in seconds east of UTC.
std::expected<int, TimeParseError> parse_offset(std::string_view rest) {
  // "Z", "z" and "UTC" in any letter case all mean offset zero.
  if (rest == "Z" || rest == "z" || iequals(rest, "UTC")) {
    return 0;
  }
  // Anything but the exact shape ±HH:MM is refused before digits are read, so "+0530" and
  // "+05:30:00" both fail here.
  if (rest.size() != 6 || (rest[0] != '+' && rest[0] != '-') || rest[3] != ':') {
    return fail("bad or missing offset");
  }
  std::size_t pos = 1;
  int hh = 0;
  int mm = 0;
  if (!read_digits(rest, pos, 2, hh) || !expect(rest, pos, ':') || !read_digits(rest, pos, 2, mm) ||
      hh > 23 || mm > 59) {
    return fail("bad offset");
  }
  // Example: "-05:30" gives 5*3600 + 30*60 = 19800, which is returned as -19800.
  const int secs = hh * 3600 + mm * 60;
  return rest[0] == '-' ? -secs : secs;
}

} // namespace

std::string format_rfc3339(UtcTime t, UtcSuffix suffix) {
  // floor rather than a truncating cast keeps the time of day in [0, 24h) for instants before the
  // epoch, so the hour, minute and second below are never negative.
  const auto day = std::chrono::floor<days>(t);
  const std::chrono::year_month_day ymd{day};
  const nanoseconds tod = t - day;
  const auto secs = std::chrono::duration_cast<seconds>(tod);
  const long long frac = (tod - secs).count();
  const long long s = secs.count();
  std::string out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", static_cast<int>(ymd.year()),
                                static_cast<unsigned>(ymd.month()),
                                static_cast<unsigned>(ymd.day()), s / 3600, (s / 60) % 60, s % 60);
  // The fraction uses the fewest of 3, 6 or 9 digits that hold it exactly: 500000000 ns prints
  // ".500", 2000 ns prints ".000002" and 1500 ns prints ".000001500"; a zero fraction prints
  // nothing.
  if (frac != 0) {
    if (frac % 1'000'000 == 0) {
      out += fmt::format(".{:03}", frac / 1'000'000);
    } else if (frac % 1'000 == 0) {
      out += fmt::format(".{:06}", frac / 1'000);
    } else {
      out += fmt::format(".{:09}", frac);
    }
  }
  // The value is always written in UTC; the suffix only picks how zero offset is spelled.
  out += suffix == UtcSuffix::Z ? "Z" : "+00:00";
  return out;
}

std::expected<UtcTime, TimeParseError> parse_rfc3339(std::string_view text) {
  std::size_t pos = 0;
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  if (!read_digits(text, pos, 4, year) || !expect(text, pos, '-') ||
      !read_digits(text, pos, 2, month) || !expect(text, pos, '-') ||
      !read_digits(text, pos, 2, day)) {
    return fail("bad date");
  }
  // Besides 'T', a lower-case 't' or a space is accepted between the date and the time.
  if (pos >= text.size() || (text[pos] != 'T' && text[pos] != 't' && text[pos] != ' ')) {
    return fail("missing date-time separator");
  }
  ++pos;
  if (!read_digits(text, pos, 2, hour) || !expect(text, pos, ':') ||
      !read_digits(text, pos, 2, minute) || !expect(text, pos, ':') ||
      !read_digits(text, pos, 2, second)) {
    return fail("bad time");
  }
  long long nanos = 0;
  // Digits past the ninth are read and dropped, which truncates rather than rounds. Fewer digits
  // are scaled up: ".5" reads 5, then multiplies by 10 eight times to give 500000000 ns.
  if (expect(text, pos, '.')) {
    int digits = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      if (digits < 9) {
        nanos = nanos * 10 + (text[pos] - '0');
      }
      ++digits;
      ++pos;
    }
    if (digits == 0) {
      return fail("empty fraction");
    }
    for (int i = digits; i < 9; ++i) {
      nanos *= 10;
    }
  }
  // Spaces before the offset are skipped, so "12:00:00 +01:00" parses.
  while (pos < text.size() && text[pos] == ' ') {
    ++pos;
  }
  // The offset is parsed before the field ranges are checked, so a text bad in both reports the
  // offset.
  const auto offset = parse_offset(text.substr(pos));
  if (!offset) {
    return std::unexpected(offset.error());
  }
  const std::chrono::year_month_day ymd{std::chrono::year{year},
                                        std::chrono::month{static_cast<unsigned>(month)},
                                        std::chrono::day{static_cast<unsigned>(day)}};
  // ymd.ok() refuses days past the end of the month, including February 29 outside leap years; a
  // second of 60 is refused here too.
  if (!ymd.ok() || hour > 23 || minute > 59 || second > 59) {
    return fail("field out of range");
  }
  // Subtracting the offset turns local time into UTC: 10:00 at +05:30 becomes 04:30.
  const long long secs = std::chrono::sys_days{ymd}.time_since_epoch().count() * 86400LL +
                         hour * 3600LL + minute * 60LL + second - *offset;
  // kLimit is one below max/10^9, so secs*10^9 plus nanos (always below 10^9) still fits in a long
  // long.
  constexpr long long kLimit = std::numeric_limits<long long>::max() / 1'000'000'000LL - 1;
  if (secs > kLimit || secs < -kLimit) {
    return fail("out of the supported range");
  }
  return UtcTime{nanoseconds{secs * 1'000'000'000LL + nanos}};
}

} // namespace corvella::support
