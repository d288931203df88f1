// Byte layout of CD+G graphics data (the published CD+G subcode graphics format).
//
// The data is a stream of 24-byte subcode packets, 300 per second of the song:
//   byte 0       command; its low 6 bits are 0x09 for a graphics packet (top bits: other channels)
//   byte 1       instruction, low 6 bits
//   bytes 2-3    parity Q (unused here)
//   bytes 4-19   data[0..15], low 6 bits each
//   bytes 20-23  parity P (unused here)
// Graphics instructions and their data bytes:
//   1  memory preset       data[0] colour: fill the whole screen
//   2  border preset       data[0] colour: fill the border (the outer tile row/column all round)
//   6  tile block          data[0] colour 0, data[1] colour 1, data[2] row 0-17, data[3] column
//                          0-49, data[4..15] the 12 pixel rows of a 6 x 12 tile, bit 5 leftmost;
//                          a set bit takes colour 1, a clear bit colour 0
//   38 tile block XOR      as 6, but each pixel's colour index is XORed into the screen
//   20 scroll preset       data[0] colour; data[1] horizontal: bits 4-5 1 = right 6 pixels,
//                          2 = left 6 pixels, bits 0-2 fine offset 0-5; data[2] vertical:
//                          bits 4-5 1 = down 12 pixels, 2 = up 12 pixels, bits 0-3 fine offset
//                          0-11; the strip that comes into view is filled with the colour
//   24 scroll copy         as 20, but the strip that leaves one edge comes in at the other
//   28 define transparent  data[0] colour index
//   30 load colours 0-7    for entry i: data[2i] bits 2-5 red, bits 0-1 green high bits;
//   31 load colours 8-15   data[2i+1] bits 4-5 green low bits, bits 0-3 blue
// Colours are 4-bit indices into a palette of 16 colours of 12 bits (red in bits 8-11, green in
// bits 4-7, blue in bits 0-3).
#pragma once

#include <cstddef>
#include <cstdint>

namespace corvella::audio::cdg_format {

inline constexpr std::size_t kPacketSize = 24;
inline constexpr std::size_t kPacketsPerSecond = 300;
inline constexpr std::size_t kInstructionOffset = 1;
inline constexpr std::size_t kDataOffset = 4;
inline constexpr std::size_t kDataSize = 16;

inline constexpr std::uint8_t kSixBitMask = 0x3F;
inline constexpr std::uint8_t kColourMask = 0x0F;
inline constexpr std::uint8_t kGraphicsCommand = 0x09;

inline constexpr std::uint8_t kMemoryPreset = 1;
inline constexpr std::uint8_t kBorderPreset = 2;
inline constexpr std::uint8_t kTileBlock = 6;
inline constexpr std::uint8_t kScrollPreset = 20;
inline constexpr std::uint8_t kScrollCopy = 24;
inline constexpr std::uint8_t kDefineTransparent = 28;
inline constexpr std::uint8_t kLoadColoursLow = 30;
inline constexpr std::uint8_t kLoadColoursHigh = 31;
inline constexpr std::uint8_t kTileBlockXor = 38;

// Scroll directions in bits 4-5 of the scroll data bytes.
inline constexpr std::uint8_t kScrollNone = 0;
inline constexpr std::uint8_t kScrollRightOrDown = 1;
inline constexpr std::uint8_t kScrollLeftOrUp = 2;

inline constexpr std::size_t kScreenWidth = 300;
inline constexpr std::size_t kScreenHeight = 216;
inline constexpr std::size_t kTileWidth = 6;
inline constexpr std::size_t kTileHeight = 12;
inline constexpr std::size_t kTileColumns = kScreenWidth / kTileWidth; // 50
inline constexpr std::size_t kTileRows = kScreenHeight / kTileHeight;  // 18
inline constexpr std::size_t kPaletteSize = 16;

// A rendered frame: 8-bit red, green, blue, alpha per pixel, rows top to bottom.
inline constexpr std::size_t kFrameBytes = kScreenWidth * kScreenHeight * 4;

} // namespace corvella::audio::cdg_format
