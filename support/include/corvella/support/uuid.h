// A 128-bit UUID value with version-4 generation, the hyphenated lower-case text form, and a
// parser of the four standard text forms (32 digits, hyphenated, braced, "urn:uuid:").
// A plain value type; hashing and equality use the 16 bytes.
#pragma once

#include "corvella/support/random.h"
#include "corvella/support/text_error.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace corvella::support {

// A refused UUID text; `message()` is the parser's diagnostic (e.g. "invalid length: found 3").
using UuidParseError = TextError<struct UuidParseTag>;

class Uuid {
public:
  using Bytes = std::array<std::uint8_t, 16>;

  // The nil UUID.
  constexpr Uuid() = default;
  constexpr explicit Uuid(const Bytes& bytes) : bytes_(bytes) {}

  // A fresh random version-4 UUID: 122 random bits with the version and variant bits set.
  static Uuid new_v4(RandomSource& random = SystemRandom::instance());

  // Parses any of the four text forms; hex digits in either case. Version and variant are not
  // checked.
  [[nodiscard]] static std::expected<Uuid, UuidParseError> parse(std::string_view text);

  // The 36-character hyphenated lower-case form.
  [[nodiscard]] std::string to_string() const;

  [[nodiscard]] const Bytes& bytes() const { return bytes_; }
  [[nodiscard]] bool is_nil() const { return bytes_ == Bytes{}; }
  friend bool operator==(const Uuid&, const Uuid&) = default;

private:
  Bytes bytes_{};
};

} // namespace corvella::support

template <> struct std::hash<corvella::support::Uuid> {
  std::size_t operator()(const corvella::support::Uuid& id) const noexcept;
};
