/*
 * Tests CdgDecoder. Its packet count is the byte length over 24, with any partial packet dropped.
 * seek(seconds) moves to packet seconds × 300, rounded down and clamped to the packet count.
 * Forward seeks apply only the packets in between, while backward ones replay from a fresh
 * interpreter. The counting stream makes palette entry 0 record how far the replay got, so one
 * value checks both position and replay. Building from files and from KaraokeSource, and their
 * errors, are covered too.
 */
#include "corvella/audio/cdg.h"
#include "corvella/audio/source.h"
#include "corvella/audio/testing/cdg_packets.h"
#include "temp_dir.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace corvella::audio {
namespace {

namespace cdg = testing::cdg;
namespace cf = cdg_format;

// `count` packets; packet i sets palette entry 0 to i + 1, so the palette tells how far the
// replay got (0 for a fresh screen).
std::vector<std::uint8_t> counting_stream(std::size_t count) {
  cdg::Stream stream;
  for (std::size_t i = 0; i < count; ++i) {
    // The & 0xFFF keeps the marker within the 12 bits a palette entry holds; markers stay distinct
    // for up to 4095 packets.
    stream.add(cdg::load_colours(
        false, {static_cast<std::uint16_t>((i + 1) & 0xFFF), 0, 0, 0, 0, 0, 0, 0}));
  }
  return stream.bytes();
}

unsigned applied_marker(const CdgDecoder& decoder) {
  return decoder.interpreter().palette()[0];
}

TEST(CdgDecoderTest, PacketCountFollowsTheByteLength) {
  // 47 bytes still make one packet, and 24 × 300 + 23 make 300, since the trailing partial packet
  // is dropped.
  for (const auto& [bytes, packets] : {std::pair{24u, 1u}, std::pair{47u, 1u}, std::pair{48u, 2u},
                                       std::pair{24u * 300 + 23, 300u}}) {
    const std::vector<std::uint8_t> data(bytes, 0);
    const auto decoder = CdgDecoder::from_bytes(data);
    ASSERT_TRUE(decoder) << bytes;
    EXPECT_EQ(decoder->packet_count(), packets) << bytes;
    EXPECT_EQ(decoder->position(), 0u);
  }
  const std::vector<std::uint8_t> minute(24 * 18'000, 0);
  // 18,000 packets at 300 a second are one minute.
  EXPECT_EQ(CdgDecoder::from_bytes(minute)->packet_count() / 300.0, 60.0);
}

TEST(CdgDecoderTest, SeekAppliesPacketsUpToTheTime) {
  auto decoder = CdgDecoder::from_bytes(counting_stream(600)).value();
  decoder.seek(1.0);
  EXPECT_EQ(decoder.position(), 300u);
  EXPECT_EQ(applied_marker(decoder), 300u); // packets 0..299

  decoder.clear_changed();
  decoder.seek(1.0); // the same time does nothing
  EXPECT_EQ(decoder.position(), 300u);
  EXPECT_FALSE(decoder.changed());

  decoder.seek(1.5); // forward: only the packets in between
  EXPECT_EQ(decoder.position(), 450u);
  EXPECT_EQ(applied_marker(decoder), 450u);
  EXPECT_TRUE(decoder.changed());

  decoder.seek(0.5); // backward: replayed from a fresh screen
  EXPECT_EQ(decoder.position(), 150u);
  EXPECT_EQ(applied_marker(decoder), 150u);
}

TEST(CdgDecoderTest, BackwardSeekStartsFromAFreshScreen) {
  cdg::Stream stream;
  // Ten commandless packets come first, then the transparent definition as packet index 10;
  // seeking to one second applies all eleven.
  stream.add(cdg::packet(0, {}, 0), 10).add(cdg::define_transparent(3));
  auto decoder = CdgDecoder::from_bytes(stream.bytes()).value();
  decoder.seek(1.0);
  EXPECT_EQ(decoder.interpreter().transparent(), 3);
  decoder.clear_changed();
  // 10/300 - 1e-9 seconds is 9.9999997 packets, so the target 9 lies behind the current 11 and the
  // replay starts fresh without packet 10.
  decoder.seek(10.0 / 300.0 - 1e-9); // before the last packet
  EXPECT_FALSE(decoder.interpreter().transparent());
  EXPECT_TRUE(decoder.changed()); // a fresh screen counts as changed
}

TEST(CdgDecoderTest, SeekTimesAreClamped) {
  struct Case {
    double seconds;
    std::size_t position;
  };
  // Targets below zero and NaN go to 0, and anything from 2 seconds on clamps to the 600 packets.
  // 6.2e16 s × 300 is about 1.86e19, above 2^64 (about 1.84e19).
  const std::vector<Case> cases = {
      {-1.0, 0},
      {0.0033, 0}, // 0.99 packets
      {1.0 / 300.0, 1},
      {std::nan(""), 0},
      {-std::numeric_limits<double>::infinity(), 0},
      {std::numeric_limits<double>::infinity(), 600},
      {1e300, 600},
      {6.2e16, 600}, // beyond 2^64 packets once multiplied
      {1e9, 600},
  };
  for (const auto& c : cases) {
    auto decoder = CdgDecoder::from_bytes(counting_stream(600)).value();
    // Cleared first so the flag shows only what this seek did.
    decoder.clear_changed();
    decoder.seek(c.seconds);
    EXPECT_EQ(decoder.position(), c.position) << c.seconds;
    EXPECT_EQ(applied_marker(decoder), c.position) << c.seconds;
    EXPECT_EQ(decoder.changed(), c.position > 0) << c.seconds;
  }
  // From the end, a NaN goes back to a fresh screen.
  auto decoder = CdgDecoder::from_bytes(counting_stream(600)).value();
  decoder.seek(100.0);
  decoder.seek(std::nan(""));
  EXPECT_EQ(decoder.position(), 0u);
  EXPECT_EQ(applied_marker(decoder), 0u);
}

TEST(CdgDecoderTest, PacketsWithoutCommandsArePassedOverSilently) {
  cdg::Stream stream;
  // Command 0 packets and graphics packets with unknown instruction 3 both advance the position
  // without touching the screen.
  stream.add(cdg::packet(0, {}, 0), 100).add(cdg::packet(3, {1}), 50);
  auto decoder = CdgDecoder::from_bytes(stream.bytes()).value();
  decoder.clear_changed();
  decoder.seek(10.0);
  EXPECT_EQ(decoder.position(), 150u);
  EXPECT_FALSE(decoder.changed());
}

TEST(CdgDecoderTest, ResetGoesBackBeforeTheFirstPacket) {
  auto decoder = CdgDecoder::from_bytes(counting_stream(600)).value();
  decoder.seek(1.0);
  decoder.clear_changed();
  decoder.reset();
  EXPECT_EQ(decoder.position(), 0u);
  EXPECT_EQ(applied_marker(decoder), 0u);
  EXPECT_TRUE(decoder.changed());
  decoder.seek(0.1);
  // 0.1 s after reset is 30 packets, applied from the fresh state.
  EXPECT_EQ(applied_marker(decoder), 30u);
}

TEST(CdgDecoderTest, FromFileReadsTheWholeFile) {
  testing::TempDir dir;
  const auto path = dir.write("Song.cdg", counting_stream(700));
  auto decoder = CdgDecoder::from_file(path);
  ASSERT_TRUE(decoder);
  EXPECT_EQ(decoder->packet_count(), 700u);
}

TEST(CdgDecoderTest, SourceGivesADecoderOnlyWithCdgData) {
  // Audio bytes, a name and no CD+G data; cdg_decoder() then gives an empty optional rather than
  // an error.
  KaraokeSource source{{1, 2, 3}, "Song", std::nullopt};
  EXPECT_FALSE(source.cdg_decoder().has_value());
  source.cdg = counting_stream(3);
  const auto decoder = source.cdg_decoder();
  ASSERT_TRUE(decoder.has_value());
  ASSERT_TRUE(*decoder);
  EXPECT_EQ((*decoder)->packet_count(), 3u);
}

TEST(CdgDecoderErrorTest, LessThanOnePacketIsNoCdgData) {
  const std::vector<std::uint8_t> short_data(23, 9);
  const auto decoder = CdgDecoder::from_bytes(short_data);
  ASSERT_FALSE(decoder);
  EXPECT_EQ(decoder.error().message(), "CDG error: No CDG data found");
  EXPECT_EQ(CdgDecoder::from_bytes({}).error().message(), "CDG error: No CDG data found");

  // With CD+G data present, the optional is filled even when decoding fails, and it carries the
  // error.
  const KaraokeSource source{{1}, "Song", short_data};
  const auto from_source = source.cdg_decoder();
  ASSERT_TRUE(from_source.has_value());
  ASSERT_FALSE(*from_source);
  EXPECT_EQ(from_source->error().message(), "CDG error: No CDG data found");
}

TEST(CdgDecoderErrorTest, MissingFileIsAnIoError) {
  testing::TempDir dir;
  const auto decoder = CdgDecoder::from_file(dir.path() / "absent.cdg");
  ASSERT_FALSE(decoder);
  EXPECT_EQ(decoder.error().message(), "I/O error: No such file or directory");
}

} // namespace
} // namespace corvella::audio
