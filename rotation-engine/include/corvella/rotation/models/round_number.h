// Round numbers count from 1. A number maps to its place in the list of rounds as number - 1,
// and the number 0 also maps to the first place, so every recorded number reaches a round.
#pragma once

#include <cstddef>
#include <cstdint>

namespace corvella::rotation {

using RoundNumber = std::uint32_t;

[[nodiscard]] constexpr std::size_t round_index(RoundNumber number) {
  return number == 0 ? 0 : static_cast<std::size_t>(number) - 1;
}

// The number that addresses the round at `index` in the list of rounds.
[[nodiscard]] constexpr RoundNumber round_number_at(std::size_t index) {
  return static_cast<RoundNumber>(index + 1);
}

} // namespace corvella::rotation
