/*
 * Makes random hexadecimal tokens and compares a candidate with a secret without stopping at the
 * first difference.
 */
#include "corvella/support/secret_token.h"

#include <vector>

namespace corvella::support {

std::string make_hex_token(RandomSource& random, std::size_t byte_count) {
  // Each byte becomes two hex digits, high nibble first, so the token has 2 * byte_count
  // characters; e.g. byte 0xa7 gives "a7".
  std::vector<std::byte> bytes(byte_count);
  random.fill(bytes);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const std::byte b : bytes) {
    const auto u = std::to_integer<unsigned>(b);
    out += kHex[u >> 4];
    out += kHex[u & 0xF];
  }
  return out;
}

bool token_matches(std::string_view secret, std::string_view candidate) {
  // Runs over the whole secret whatever the candidate holds; only the final result branches.
  unsigned diff = candidate.size() == secret.size() ? 0U : 1U;
  for (std::size_t i = 0; i < secret.size(); ++i) {
    // Past the candidate's end a zero byte is compared. A length mismatch has already set diff, so
    // a shorter candidate never matches.
    const char c = i < candidate.size() ? candidate[i] : '\0';
    diff |= static_cast<unsigned char>(c ^ secret[i]);
  }
  return diff == 0;
}

} // namespace corvella::support
