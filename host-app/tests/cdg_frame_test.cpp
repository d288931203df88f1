/*
 * Tests base64_encode and base64_decode on fixed cases and on every length up to several hundred
 * bytes. It then tests encode_cdg_frame, which turns a whole RGBA frame into the base64 text of a
 * JPEG. That text is decoded back with base64_decode and decode_jpeg so that its size and colours
 * can be checked.
 */
#include "corvella/host/audio/cdg_frame.h"

#include "corvella/host/audio/base64.h"
#include "jpeg_decode.h"

#include <array>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace corvella::host::testing {
namespace {

std::vector<std::uint8_t> bytes_of(std::string_view text) {
  return {text.begin(), text.end()};
}

TEST(Base64Test, EncodesTheStandardAlphabetWithPadding) {
  // Covers the empty input, which encodes to empty text, and each input length modulo 3 with its
  // padding.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
      {"\xFB\xFF\xBF", "+/+/"},
  };
  for (const auto& [plain, encoded] : cases) {
    EXPECT_EQ(base64_encode(bytes_of(plain)), encoded) << plain;
    EXPECT_EQ(base64_decode(encoded), bytes_of(plain)) << encoded;
  }
}

TEST(Base64Test, EveryByteValueAtEveryOffsetRoundTrips) {
  std::vector<std::uint8_t> all;
  // Lengths 1 to 770 hit every remainder modulo 3 many times; multiplying by 7, which shares no
  // factor with 256, walks through all 256 byte values. The size check is four characters per
  // started group of three bytes, e.g. 4 bytes give (4 + 2) / 3 * 4 = 8.
  for (int i = 0; i < 256 * 3 + 2; ++i) {
    all.push_back(static_cast<std::uint8_t>(i * 7));
    const std::string text = base64_encode(all);
    ASSERT_EQ(text.size(), (all.size() + 2) / 3 * 4);
    ASSERT_EQ(base64_decode(text), all) << all.size() << " bytes";
  }
}

// A frame whose left half is transparent red and right half opaque blue.
std::vector<std::uint8_t> half_transparent_frame() {
  std::vector<std::uint8_t> rgba(kCdgFrameRgbaBytes);
  for (std::size_t pixel = 0; pixel < rgba.size() / 4; ++pixel) {
    // Pixels run row by row, so the column is the pixel index modulo the width.
    const bool left = pixel % kCdgFrameWidth < kCdgFrameWidth / 2;
    const std::array<std::uint8_t, 4> colour =
        left ? std::array<std::uint8_t, 4>{0xFF, 0x00, 0x00, 0x00}
             : std::array<std::uint8_t, 4>{0x00, 0x00, 0xFF, 0xFF};
    std::copy(colour.begin(), colour.end(), rgba.begin() + static_cast<std::ptrdiff_t>(pixel * 4));
  }
  return rgba;
}

TEST(CdgFrameEncodingTest, TheAlphaIsDroppedAndTransparentPixelsKeepTheirColour) {
  const auto text = encode_cdg_frame(half_transparent_frame());
  ASSERT_TRUE(text.has_value());
  const auto jpeg = base64_decode(*text);
  ASSERT_TRUE(jpeg.has_value());
  const DecodedJpeg image = decode_jpeg(*jpeg);
  ASSERT_EQ(image.width, kCdgFrameWidth);
  ASSERT_EQ(image.height, kCdgFrameHeight);
  ASSERT_FALSE(image.rgb.empty());
  const auto pixel_at = [&](std::size_t x, std::size_t y) {
    const std::size_t at = (y * kCdgFrameWidth + x) * 3;
    return std::array<int, 3>{image.rgb[at], image.rgb[at + 1], image.rgb[at + 2]};
  };
  // A JPEG holds no alpha, so a transparent pixel must keep its RGB; near_colour allows for lossy
  // compression. One pixel is sampled from each half.
  EXPECT_TRUE(near_colour(pixel_at(40, 108), {255, 0, 0})) << "transparent red stays red";
  EXPECT_TRUE(near_colour(pixel_at(260, 108), {0, 0, 255}));
}

TEST(CdgFrameEncodingTest, LessThanAWholeFrameGivesNothing) {
  const std::vector<std::uint8_t> short_frame(kCdgFrameRgbaBytes - 1, 0x80);
  // One byte short of a frame, and an empty buffer, both give nullopt.
  EXPECT_EQ(encode_cdg_frame(short_frame), std::nullopt);
  EXPECT_EQ(encode_cdg_frame({}), std::nullopt);
}

} // namespace
} // namespace corvella::host::testing
