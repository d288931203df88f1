#include "corvella/support/uuid.h"

#include "corvella/support/utf8.h"

#include <fmt/format.h>

namespace corvella::support {
namespace {

constexpr std::array<std::size_t, 5> kGroupStarts = {0, 9, 14, 19, 24};
constexpr std::array<std::size_t, 5> kGroupLengths = {8, 4, 4, 4, 12};
constexpr std::string_view kUrnPrefix = "urn:uuid:";

int hex_value(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

// Reads 32 hex digits (hyphens already removed). False on any non-hex character.
bool read_hex(std::string_view digits, Uuid::Bytes& out) {
  for (std::size_t i = 0; i < 16; ++i) {
    const int hi = hex_value(digits[2 * i]);
    const int lo = hex_value(digits[2 * i + 1]);
    if (hi < 0 || lo < 0) {
      return false;
    }
    out[i] = static_cast<std::uint8_t>(hi << 4 | lo);
  }
  return true;
}

bool parse_hyphenated(std::string_view s, Uuid::Bytes& out) {
  if (s.size() != 36) {
    return false;
  }
  std::string digits;
  for (std::size_t g = 0; g < 5; ++g) {
    const std::size_t end = kGroupStarts[g] + kGroupLengths[g];
    if (g < 4 && s[end] != '-') {
      return false;
    }
    digits.append(s.substr(kGroupStarts[g], kGroupLengths[g]));
  }
  return read_hex(digits, out);
}

// The body of a hyphenated form inside its wrapping, or empty when the shape is not one of the
// accepted ones.
std::string_view hyphenated_body(std::string_view s) {
  if (s.size() == 36) {
    return s;
  }
  if (s.size() == 38 && s.front() == '{' && s.back() == '}') {
    return s.substr(1, 36);
  }
  if (s.size() == 45 && s.starts_with(kUrnPrefix)) {
    return s.substr(kUrnPrefix.size());
  }
  return {};
}

// Explains why `text` did not parse.
std::string diagnose(std::string_view text) {
  if (!is_valid_utf8(text)) {
    return "non-UTF8 input";
  }
  if (text.empty() || text.size() > 45) {
    return fmt::format("invalid length: found {}", text.size());
  }
  std::string_view body = text;
  std::size_t offset = 0;
  bool simple = true;
  if (text.size() >= 2 && text.front() == '{' && text.back() == '}') {
    body = text.substr(1, text.size() - 2);
    offset = 1;
    simple = false;
  } else if (text.starts_with(kUrnPrefix)) {
    body = text.substr(kUrnPrefix.size());
    offset = kUrnPrefix.size();
    simple = false;
  }
  std::size_t hyphens = 0;
  std::array<std::size_t, 4> bounds{};
  for (std::size_t i = 0; i < body.size(); ++i) {
    const char c = body[i];
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x80) {
      // Report the whole character, which starts here.
      std::size_t len = u >= 0xF0 ? 4 : u >= 0xE0 ? 3 : 2;
      return fmt::format("invalid character: found `{}` at {}", body.substr(i, len), offset + i);
    }
    if (c == '-') {
      if (text.size() == 32) {
        return fmt::format("invalid character: found `-` at {}", offset + i);
      }
      if (hyphens < 4) {
        bounds[hyphens] = i;
      }
      ++hyphens;
    } else if (hex_value(c) < 0) {
      return fmt::format("invalid character: found `{}` at {}", c, offset + i);
    }
  }
  if (hyphens == 0 && simple) {
    return fmt::format("invalid length: found {}", text.size());
  }
  if (hyphens != 4) {
    return fmt::format("invalid group count: expected 5, found {}", hyphens + 1);
  }
  for (std::size_t g = 0; g < 4; ++g) {
    if (bounds[g] != kGroupStarts[g + 1] - 1) {
      const std::size_t start = g == 0 ? 0 : bounds[g - 1] + 1;
      return fmt::format("invalid group length in group {}: expected {}, found {}", g,
                         kGroupLengths[g], bounds[g] - start);
    }
  }
  if (body.size() != 36) {
    return fmt::format("invalid group length in group 4: expected 12, found {}",
                       body.size() - kGroupStarts[4]);
  }
  return "failed to parse a UUID";
}

} // namespace

Uuid Uuid::new_v4(RandomSource& random) {
  Bytes b{};
  random.fill(std::as_writable_bytes(std::span(b)));
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40); // version 4
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80); // RFC 4122 variant
  return Uuid(b);
}

std::expected<Uuid, UuidParseError> Uuid::parse(std::string_view text) {
  Bytes b{};
  bool ok = false;
  if (text.size() == 32) {
    ok = read_hex(text, b);
  } else if (const auto body = hyphenated_body(text); !body.empty()) {
    ok = parse_hyphenated(body, b);
  }
  if (ok) {
    return Uuid(b);
  }
  return std::unexpected(UuidParseError(diagnose(text)));
}

std::string Uuid::to_string() const {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) {
      out += '-';
    }
    out += kHex[bytes_[i] >> 4];
    out += kHex[bytes_[i] & 0xF];
  }
  return out;
}

} // namespace corvella::support

std::size_t
std::hash<corvella::support::Uuid>::operator()(const corvella::support::Uuid& id) const noexcept {
  // The bytes are random already; fold the two halves.
  std::uint64_t a = 0;
  std::uint64_t b = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    a = a << 8 | id.bytes()[i];
    b = b << 8 | id.bytes()[8 + i];
  }
  return static_cast<std::size_t>(a ^ (b * 0x9E3779B97F4A7C15ULL));
}
