#include "corvella/support/uuid.h"

#include "corvella/support/utf8.h"

#include <fmt/format.h>
#include <optional>
#include <vector>

namespace corvella::support {
namespace {

constexpr std::array<std::size_t, 5> kGroupStarts = {0, 9, 14, 19, 24};
constexpr std::array<std::size_t, 5> kGroupLengths = {8, 4, 4, 4, 12};
constexpr std::string_view kUrnPrefix = "urn:uuid:";

// The value of each byte as a hex digit, -1 for any other byte.
constexpr std::array<std::int8_t, 256> kHexValues = [] {
  std::array<std::int8_t, 256> values{};
  values.fill(-1);
  for (int d = 0; d < 10; ++d) {
    values['0' + d] = static_cast<std::int8_t>(d);
  }
  for (int d = 0; d < 6; ++d) {
    values['a' + d] = static_cast<std::int8_t>(10 + d);
    values['A' + d] = static_cast<std::int8_t>(10 + d);
  }
  return values;
}();

int hex_value(char c) {
  return kHexValues[static_cast<unsigned char>(c)];
}

// Reads the byte written as the two hex digits `hi` and `lo`. False unless both are hex digits.
bool read_byte(char hi, char lo, std::uint8_t& out) {
  const int h = hex_value(hi);
  const int l = hex_value(lo);
  if ((h | l) < 0) {
    return false;
  }
  out = static_cast<std::uint8_t>(h << 4 | l);
  return true;
}

// Reads 32 hex digits.
bool parse_simple(std::string_view s, Uuid::Bytes& out) {
  for (std::size_t i = 0; i < 16; ++i) {
    if (!read_byte(s[2 * i], s[2 * i + 1], out[i])) {
      return false;
    }
  }
  return true;
}

// Reads the 36-character hyphenated form. The groups have even lengths, so no byte straddles a
// hyphen.
bool parse_hyphenated(std::string_view s, Uuid::Bytes& out) {
  if (s.size() != 36) {
    return false;
  }
  std::size_t k = 0;
  for (std::size_t g = 0; g < 5; ++g) {
    const std::size_t end = kGroupStarts[g] + kGroupLengths[g];
    if (g < 4 && s[end] != '-') {
      return false;
    }
    for (std::size_t i = kGroupStarts[g]; i < end; i += 2) {
      if (!read_byte(s[i], s[i + 1], out[k++])) {
        return false;
      }
    }
  }
  return true;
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

// Where the hyphenated body of a text starts and ends: inside the braces or after "urn:uuid:"
// for the wrapped forms, else the whole text. A 32-character text is always the simple form.
struct Body {
  std::string_view text;
  std::size_t offset = 0; // of the body within the whole text
};

Body body_of(std::string_view text) {
  if (text.size() != 32 && text.size() >= 2 && text.front() == '{' && text.back() == '}') {
    return {text.substr(1, text.size() - 2), 1};
  }
  if (text.size() != 32 && text.starts_with(kUrnPrefix)) {
    return {text.substr(kUrnPrefix.size()), kUrnPrefix.size()};
  }
  return {text, 0};
}

// The length of the well-formed UTF-8 character starting at `i`, or 0 when none starts there.
std::size_t character_length(std::string_view s, std::size_t i) {
  const auto lead = static_cast<unsigned char>(s[i]);
  const std::size_t n = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  return i + n <= s.size() && is_valid_utf8(s.substr(i, n)) ? n : 0;
}

// The first character of the body that is neither a hex digit nor a hyphen, or a hyphen of a
// 32-character text. Bytes that form no UTF-8 character are left to the UTF-8 check.
std::optional<std::string> character_refusal(std::string_view text, const Body& body) {
  for (std::size_t i = 0; i < body.text.size(); ++i) {
    const char c = body.text[i];
    const bool refused = c == '-' ? text.size() == 32 : hex_value(c) < 0;
    if (!refused) {
      continue;
    }
    if (const std::size_t n = character_length(body.text, i); n > 0) {
      return fmt::format("invalid character: found `{}` at {}", body.text.substr(i, n),
                         body.offset + i);
    }
  }
  return std::nullopt;
}

// The five groups' lengths are checked once the body has exactly four hyphens.
std::optional<std::string> group_refusal(std::string_view body) {
  std::vector<std::size_t> lengths{0};
  for (const char c : body) {
    if (c == '-') {
      lengths.push_back(0);
    } else {
      ++lengths.back();
    }
  }
  if (lengths.size() == 1) {
    return std::nullopt; // no hyphens: not a grouped form
  }
  if (lengths.size() != kGroupLengths.size()) {
    return fmt::format("invalid group count: expected 5, found {}", lengths.size());
  }
  for (std::size_t g = 0; g < kGroupLengths.size(); ++g) {
    if (lengths[g] != kGroupLengths[g]) {
      return fmt::format("invalid group length in group {}: expected {}, found {}", g,
                         kGroupLengths[g], lengths[g]);
    }
  }
  return std::nullopt;
}

// Explains why `text` did not parse, taking the refusals in this order: length, character,
// group count, group length, UTF-8, anything else.
std::string diagnose(std::string_view text) {
  const bool has_hyphen = text.find('-') != std::string_view::npos;
  if (text.empty() || text.size() > 45 || (!has_hyphen && text.size() != 32)) {
    return fmt::format("invalid length: found {}", text.size());
  }
  const Body body = body_of(text);
  if (auto refusal = character_refusal(text, body)) {
    return std::move(*refusal);
  }
  if (auto refusal = group_refusal(body.text)) {
    return std::move(*refusal);
  }
  if (!is_valid_utf8(text)) {
    return "non-UTF8 input";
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
    ok = parse_simple(text, b);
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
