/*
 * Standard base64 with the `+` and `/` alphabet and `=` padding. Encoding writes each whole group
 * of three bytes as four digits into a string that is already filled with padding. Decoding
 * accepts only text whose length is a multiple of four, allows padding only at the end of the last
 * group, and returns none for any other byte outside the alphabet.
 */
#include "corvella/host/audio/base64.h"

#include <array>

namespace corvella::host {

namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The value of each alphabet byte; -1 for every other byte.
constexpr std::array<int, 256> kValues = [] {
  std::array<int, 256> values{};
  values.fill(-1);
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
    values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int>(i);
  }
  return values;
}();

} // namespace

std::string base64_encode(std::span<const std::uint8_t> bytes) {
  // Example: 5 bytes give (5 + 2) / 3 * 4 = 8 characters. One whole group fills four of them, the
  // two-byte tail fills three, and the last stays `=`.
  std::string out((bytes.size() + 2) / 3 * 4, '=');
  char* to = out.data();
  const std::uint8_t* from = bytes.data();
  const std::uint8_t* const whole_end = from + bytes.size() / 3 * 3;
  for (; from != whole_end; from += 3, to += 4) {
    const std::uint32_t v = (std::uint32_t{from[0]} << 16) | (std::uint32_t{from[1]} << 8) | from[2];
    to[0] = kAlphabet[v >> 18];
    to[1] = kAlphabet[(v >> 12) & 63];
    to[2] = kAlphabet[(v >> 6) & 63];
    to[3] = kAlphabet[v & 63];
  }
  // One or two bytes left: two or three digits, the padding already in place.
  const std::size_t rest = bytes.size() % 3;
  if (rest > 0) {
    // `from[1]` is read only when two bytes remain, so a one-byte tail never reads past the input.
    const std::uint32_t v =
        (std::uint32_t{from[0]} << 16) | (rest == 2 ? std::uint32_t{from[1]} << 8 : 0);
    to[0] = kAlphabet[v >> 18];
    to[1] = kAlphabet[(v >> 12) & 63];
    if (rest == 2) {
      to[2] = kAlphabet[(v >> 6) & 63];
    }
  }
  return out;
}

std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
  if (text.size() % 4 != 0) {
    return std::nullopt;
  }
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    // Only the last group may hold padding. An `=` anywhere else maps to -1 below and fails the
    // decode.
    const std::size_t pad = last ? (text[i + 3] == '=' ? (text[i + 2] == '=' ? 2 : 1) : 0) : 0;
    std::uint32_t v = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      // Padded positions count as zero digits, so every group still fills 24 bits before the bytes
      // are taken from the top.
      const int digit = k < 4 - pad ? kValues[static_cast<unsigned char>(text[i + k])] : 0;
      if (digit < 0) {
        return std::nullopt;
      }
      v = (v << 6) | static_cast<std::uint32_t>(digit);
    }
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    if (pad < 2) {
      out.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    if (pad < 1) {
      out.push_back(static_cast<std::uint8_t>(v));
    }
  }
  return out;
}

} // namespace corvella::host
