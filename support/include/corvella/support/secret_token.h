// Secret tokens that guard a local endpoint: a fresh random token as lower-case hex, and a
// comparison that takes the same time wherever a candidate differs, so timing tells nothing.
#pragma once

#include "corvella/support/random.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace corvella::support {

// `byte_count` random bytes from `random` as 2 * `byte_count` lower-case hex digits.
[[nodiscard]] std::string make_hex_token(RandomSource& random, std::size_t byte_count = 16);

// Whether `candidate` equals `secret`; the time depends only on the secret's length.
[[nodiscard]] bool token_matches(std::string_view secret, std::string_view candidate);

} // namespace corvella::support
