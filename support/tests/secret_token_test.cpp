/*
 * Tests make_hex_token, which draws from a SeededRandom, and token_matches, which compares a
 * candidate text with a secret.
 */
#include "corvella/support/secret_token.h"

#include <gtest/gtest.h>
#include <string>

namespace corvella::support {
namespace {

TEST(SecretToken, IsLowerCaseHexOfTheAskedLength) {
  SeededRandom random(7);
  for (const std::size_t bytes : {1U, 16U, 32U}) {
    const std::string token = make_hex_token(random, bytes);
    // Each random byte becomes two lower-case hex digits, so 16 bytes give 32 characters.
    EXPECT_EQ(token.size(), 2 * bytes);
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << token;
  }
  // Two calls on the same generator must give different tokens.
  EXPECT_NE(make_hex_token(random), make_hex_token(random));
}

TEST(SecretToken, MatchesOnlyTheSameText) {
  const std::string secret = "0123456789abcdef";
  struct Case {
    std::string candidate;
    bool matches;
  };
  // Near misses: one character short, one extra, one letter in upper case, and an embedded NUL
  // that keeps the length but changes the last byte.
  const Case cases[] = {
      {secret, true},
      {"", false},
      {secret.substr(0, 15), false},
      {secret + "0", false},
      {"0123456789abcdeF", false},
      {std::string("0123456789abcde\0", 16), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(token_matches(secret, c.candidate), c.matches) << c.candidate;
  }
  // Two empty texts match; empty against non-empty does not.
  EXPECT_TRUE(token_matches("", ""));
  EXPECT_FALSE(token_matches("", "a"));
}

} // namespace
} // namespace corvella::support
