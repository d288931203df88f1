/*
 * Tests ByteCursor over an in-memory byte list. Reads return what is left, up to the buffer size.
 * Seeks work from the start, the current position or the end and may go past the end. A negative
 * or overflowing target fails with an Io error.
 */
#include "corvella/audio/byte_cursor.h"

#include <array>
#include <gtest/gtest.h>
#include <limits>

namespace corvella::audio {
namespace {

TEST(ByteCursorTest, ReadsInPiecesAndStopsAtTheEnd) {
  ByteCursor cursor({1, 2, 3, 4, 5});
  std::array<std::uint8_t, 3> buf{};
  EXPECT_EQ(cursor.read(buf), 3u);
  EXPECT_EQ(buf, (std::array<std::uint8_t, 3>{1, 2, 3}));
  EXPECT_EQ(cursor.read(buf), 2u);
  EXPECT_EQ(buf[0], 4);
  EXPECT_EQ(buf[1], 5);
  EXPECT_EQ(cursor.read(buf), 0u);
  EXPECT_EQ(cursor.position(), 5u);
}

TEST(ByteCursorTest, SeeksFromEachOrigin) {
  ByteCursor cursor({10, 11, 12, 13});
  // End - 1 on four bytes is 3; Current - 2 from there is 1, where byte 11 sits.
  EXPECT_EQ(cursor.seek(-1, SeekFrom::End).value(), 3u);
  EXPECT_EQ(cursor.seek(-2, SeekFrom::Current).value(), 1u);
  std::array<std::uint8_t, 1> one{};
  EXPECT_EQ(cursor.read(one), 1u);
  EXPECT_EQ(one[0], 11);
  EXPECT_EQ(cursor.seek(10, SeekFrom::Start).value(), 10u); // past the end: reads give nothing
  EXPECT_EQ(cursor.read(one), 0u);
}

TEST(ByteCursorTest, RefusesNegativeAndOverflowingTargets) {
  ByteCursor cursor({1, 2});
  // 2 - 3 would be -1, before the start.
  EXPECT_EQ(cursor.seek(-3, SeekFrom::End).error().kind(), AudioErrorKind::Io);
  EXPECT_FALSE(cursor.seek(-1, SeekFrom::Start));
  EXPECT_FALSE(cursor.seek(std::numeric_limits<std::int64_t>::min(), SeekFrom::Current));
  // Two seeks by int64 max reach 2^64 - 2, which still fits the unsigned position; a third would
  // pass 2^64 and fails, leaving the position where it was.
  ASSERT_TRUE(cursor.seek(std::numeric_limits<std::int64_t>::max(), SeekFrom::Start));
  ASSERT_TRUE(cursor.seek(std::numeric_limits<std::int64_t>::max(), SeekFrom::Current));
  EXPECT_FALSE(cursor.seek(std::numeric_limits<std::int64_t>::max(), SeekFrom::Current));
  EXPECT_EQ(cursor.position(),
            2 * static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()));
}

} // namespace
} // namespace corvella::audio
