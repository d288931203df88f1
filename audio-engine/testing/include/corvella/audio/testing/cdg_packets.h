// Builds CD+G packets for tests, one function per graphics instruction, and streams of them.
#pragma once

#include "corvella/audio/cdg_format.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

namespace corvella::audio::testing::cdg {

namespace cf = cdg_format;
using Packet = std::array<std::uint8_t, cf::kPacketSize>;
using TileRows = std::array<std::uint8_t, cf::kTileHeight>;

// Starts from an all-zero packet and puts the command in byte 0 and the instruction at
// kInstructionOffset. It then copies `data` in order from kDataOffset. Bytes not written stay 0,
// so callers pass only the leading data bytes an instruction reads.
inline Packet packet(std::uint8_t instruction, std::initializer_list<std::uint8_t> data,
                     std::uint8_t command = cf::kGraphicsCommand) {
  Packet p{};
  p[0] = command;
  p[cf::kInstructionOffset] = instruction;
  std::size_t i = cf::kDataOffset;
  for (const std::uint8_t d : data) {
    p[i++] = d;
  }
  return p;
}

// Data byte 0 is the fill colour and byte 1 the repeat count.
inline Packet memory_preset(std::uint8_t colour, std::uint8_t repeat = 0) {
  return packet(cf::kMemoryPreset, {colour, repeat});
}
inline Packet border_preset(std::uint8_t colour) {
  return packet(cf::kBorderPreset, {colour});
}

// Data bytes are colour0, colour1, row, column, then the tile's pixel rows; `exclusive_or` only
// switches the instruction to kTileBlockXor.
inline Packet tile(std::uint8_t colour0, std::uint8_t colour1, std::uint8_t row,
                   std::uint8_t column, const TileRows& rows, bool exclusive_or = false) {
  Packet p =
      packet(exclusive_or ? cf::kTileBlockXor : cf::kTileBlock, {colour0, colour1, row, column});
  for (std::size_t i = 0; i < rows.size(); ++i) {
    p[cf::kDataOffset + 4 + i] = rows[i];
  }
  return p;
}
inline Packet tile_xor(std::uint8_t colour0, std::uint8_t colour1, std::uint8_t row,
                       std::uint8_t column, const TileRows& rows) {
  return tile(colour0, colour1, row, column, rows, true);
}
// 0x3F sets the low six bits, one per pixel of a tile row, so every pixel takes colour1.
inline TileRows solid_rows() {
  TileRows rows;
  rows.fill(0x3F);
  return rows;
}

// Horizontal and vertical: cf::kScrollNone, cf::kScrollRightOrDown or cf::kScrollLeftOrUp.
inline Packet scroll(bool copy, std::uint8_t colour, std::uint8_t horizontal, std::uint8_t h_offset,
                     std::uint8_t vertical, std::uint8_t v_offset) {
  // Each direction goes in the high nibble and its offset in the low nibble, so an offset above 15
  // would spill into the direction bits.
  return packet(copy ? cf::kScrollCopy : cf::kScrollPreset,
                {colour, static_cast<std::uint8_t>((horizontal << 4) | h_offset),
                 static_cast<std::uint8_t>((vertical << 4) | v_offset)});
}
inline Packet scroll_preset(std::uint8_t colour, std::uint8_t horizontal, std::uint8_t vertical) {
  return scroll(false, colour, horizontal, 0, vertical, 0);
}
inline Packet scroll_copy(std::uint8_t horizontal, std::uint8_t vertical) {
  return scroll(true, 0, horizontal, 0, vertical, 0);
}

inline Packet define_transparent(std::uint8_t colour) {
  return packet(cf::kDefineTransparent, {colour});
}

// Eight 12-bit colours (0xRGB) into entries 0-7 (high = false) or 8-15.
inline Packet load_colours(bool high, const std::array<std::uint16_t, 8>& colours) {
  // Each colour becomes two six-bit bytes: red's four bits above green's top two, then green's low
  // two above blue's four. For example, 0xF80 gives 0x3E and 0x00.
  Packet p = packet(high ? cf::kLoadColoursHigh : cf::kLoadColoursLow, {});
  for (std::size_t i = 0; i < 8; ++i) {
    const unsigned r = (colours[i] >> 8) & 15, g = (colours[i] >> 4) & 15, b = colours[i] & 15;
    p[cf::kDataOffset + 2 * i] = static_cast<std::uint8_t>((r << 2) | (g >> 2));
    p[cf::kDataOffset + 2 * i + 1] = static_cast<std::uint8_t>(((g & 3) << 4) | b);
  }
  return p;
}

// Packets back to back, as a CD+G file holds them.
class Stream {
public:
  // Appends `times` copies and returns *this so calls chain; zero copies appends nothing.
  Stream& add(const Packet& p, std::size_t times = 1) {
    for (std::size_t i = 0; i < times; ++i) {
      bytes_.insert(bytes_.end(), p.begin(), p.end());
    }
    return *this;
  }
  [[nodiscard]] const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
  // Only whole packets are appended, so the size is always a multiple of kPacketSize.
  std::vector<std::uint8_t> bytes_;
};

} // namespace corvella::audio::testing::cdg
