// The CD+G data of a two-second test song: a red screen for the first second, then blue.
#pragma once

#include "corvella/audio/testing/cdg_packets.h"

#include <cstdint>
#include <vector>

namespace corvella::host::testing {

inline constexpr std::uint16_t kRed = 0xF00;
inline constexpr std::uint16_t kBlue = 0x00F;

// 600 packets (2.0 s): the palette and a red fill at the start, a blue fill at packet 300;
// the rest carry no graphics.
inline std::vector<std::uint8_t> red_then_blue_cdg() {
  namespace cdg = audio::testing::cdg;
  const cdg::Packet nothing{};
  cdg::Stream stream;
  stream.add(cdg::load_colours(false, {0x000, kRed, kBlue, 0, 0, 0, 0, 0}))
      .add(cdg::memory_preset(1))
      .add(nothing, 298)
      .add(cdg::memory_preset(2))
      .add(nothing, 299);
  return stream.bytes();
}

} // namespace corvella::host::testing
