/*
 * Tests format_rfc3339 and parse_rfc3339 on UtcTime values built by at from a fixed day plus a
 * time since midnight. The cases cover fraction digits, the Z or numeric-offset suffix, lenient
 * forms the parser accepts and malformed texts it refuses. ManualClock and ManualMonotonicClock
 * are checked to move only when advance is called.
 */
#include "corvella/support/clock.h"
#include "corvella/support/time.h"

#include <gtest/gtest.h>

namespace corvella::support {
namespace {

using namespace std::chrono_literals;

// Plain time arithmetic, so a time past 24 h rolls into the next day.
UtcTime at(std::chrono::sys_days day, std::chrono::nanoseconds since_midnight) {
  return UtcTime{day} + since_midnight;
}

constexpr auto kDay = std::chrono::sys_days{std::chrono::year{2024} / 5 / 1};

TEST(Rfc3339, WritesFractionOnlyWhenNeeded) {
  struct Case {
    std::chrono::nanoseconds sub;
    const char* text;
  };
  // The fraction is written as 3, 6 or 9 digits, whichever is the fewest that hold the value
  // exactly, and left out when zero. So 100 ms keeps its trailing zeros and 1234567 ns needs all
  // nine digits.
  const Case cases[] = {
      {0ns, "2024-05-01T20:15:07Z"},
      {123ms, "2024-05-01T20:15:07.123Z"},
      {100ms, "2024-05-01T20:15:07.100Z"},
      {123456us, "2024-05-01T20:15:07.123456Z"},
      {1234567ns, "2024-05-01T20:15:07.001234567Z"},
      {1ns, "2024-05-01T20:15:07.000000001Z"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_rfc3339(at(kDay, 20h + 15min + 7s + c.sub)), c.text);
  }
  EXPECT_EQ(format_rfc3339(UtcTime{}), "1970-01-01T00:00:00Z");
  // One nanosecond before the epoch formats as the previous day's last instant. Negative times are
  // therefore floored, not cut toward zero.
  EXPECT_EQ(format_rfc3339(UtcTime{} - 1ns), "1969-12-31T23:59:59.999999999Z");
}

TEST(Rfc3339, WritesTheNumericOffsetWhenAsked) {
  struct Case {
    UtcTime time;
    const char* text;
  };
  const Case cases[] = {
      {at(kDay, 20h + 15min + 7s + 250ms), "2024-05-01T20:15:07.250+00:00"},
      {at(kDay, 20h + 15min + 7s), "2024-05-01T20:15:07+00:00"},
      {UtcTime{} - 1ns, "1969-12-31T23:59:59.999999999+00:00"},
  };
  for (const auto& c : cases) {
    // NumericOffset writes +00:00 instead of Z, and parsing that text must give back the exact
    // time.
    const std::string text = format_rfc3339(c.time, UtcSuffix::NumericOffset);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(*parse_rfc3339(text), c.time) << text;
  }
}

TEST(Rfc3339, ReadsOffsetsAndLenientForms) {
  const UtcTime expected = at(kDay, 20h + 15min + 7s);
  // Accepted forms: lower-case t and z, a space for T, spaces before the zone, UTC in any case,
  // and offsets. Offsets are taken away to get UTC, so 22:15 at +02:00 and 18:45 at -01:30 both
  // give 20:15.
  const char* accepted[] = {
      "2024-05-01T20:15:07Z",        "2024-05-01t20:15:07z",      "2024-05-01 20:15:07Z",
      "2024-05-01T22:15:07+02:00",   "2024-05-01T18:45:07-01:30", "2024-05-01T20:15:07 Z",
      "2024-05-01T20:15:07  +00:00", "2024-05-01T20:15:07UTC",    "2024-05-01T20:15:07 utc",
      "2024-05-01T20:15:07.000Z",
  };
  for (const char* text : accepted) {
    const auto t = parse_rfc3339(text);
    ASSERT_TRUE(t.has_value()) << text << ": " << t.error().message();
    EXPECT_EQ(*t, expected) << text;
  }
  // Fractions of up to nine digits are read, and a single digit 5 means 500 ms.
  EXPECT_EQ(*parse_rfc3339("2024-05-01T20:15:07.001234567Z"), expected + 1234567ns);
  EXPECT_EQ(*parse_rfc3339("2024-05-01T20:15:07.5Z"), expected + 500ms);
  // An offset can cross midnight: 00:15 at +04:00 is 20:15 on the day before.
  EXPECT_EQ(*parse_rfc3339("2024-05-02T00:15:07+04:00"), expected);
}

TEST(Rfc3339, RefusesMalformedText) {
  // Refused: no zone, a wrong separator, month 13, a day past the month's end, hour 24, an offset
  // without its colon, a dot with no digits, trailing text, a two-digit year, and the year 9999.
  const char* refused[] = {
      "",
      "2024-05-01",
      "2024-05-01T20:15:07",
      "2024-05-01X20:15:07Z",
      "2024-13-01T20:15:07Z",
      "2024-02-30T20:15:07Z",
      "2024-05-01T24:00:00Z",
      "2024-05-01T20:15:07+0200",
      "2024-05-01T20:15:07.Z",
      "2024-05-01T20:15:07Zjunk",
      "24-05-01T20:15:07Z",
      "9999-05-01T20:15:07Z",
  };
  for (const char* text : refused) {
    EXPECT_FALSE(parse_rfc3339(text).has_value()) << text;
  }
}

TEST(Clock, ManualClockMovesOnlyWhenTold) {
  ManualClock clock(at(kDay, 0ns));
  EXPECT_EQ(clock.now(), at(kDay, 0ns));
  // advance moves the clock by exactly the given duration, so 3600 s takes midnight to 1 h.
  clock.advance(3600s);
  EXPECT_EQ(clock.now(), at(kDay, 1h));
  ManualMonotonicClock mono;
  // Only differences are checked, because the test does not set the monotonic clock's starting
  // value.
  const auto start = mono.now();
  mono.advance(50ms);
  EXPECT_EQ(mono.now() - start, 50ms);
}

} // namespace
} // namespace corvella::support
