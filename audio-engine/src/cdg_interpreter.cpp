/*
 * Decodes raw packets into commands and applies them to a screen of palette indices.
 * decode_cdg_packet masks every data byte to six bits and drops packets that are not graphics
 * commands, that name an unknown instruction or that name a tile outside the grid, so apply never
 * indexes past the screen. CdgInterpreter keeps a wrapping origin in tiles. Drawing, filling and
 * scrolling all map display positions through it, and scrolling moves the origin instead of the
 * pixels.
 */
#include "corvella/audio/cdg_interpreter.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace corvella::audio {
namespace cf = cdg_format;
namespace {

// Only these instructions ever reach apply; any other makes decoding return nullopt.
bool is_known_instruction(std::uint8_t instruction) {
  switch (instruction) {
  case cf::kMemoryPreset:
  case cf::kBorderPreset:
  case cf::kTileBlock:
  case cf::kTileBlockXor:
  case cf::kScrollPreset:
  case cf::kScrollCopy:
  case cf::kDefineTransparent:
  case cf::kLoadColoursLow:
  case cf::kLoadColoursHigh:
    return true;
  default:
    return false;
  }
}

} // namespace

std::optional<CdgCommand> decode_cdg_packet(std::span<const std::uint8_t, cf::kPacketSize> packet) {
  // Only the low six bits of the first byte are compared.
  if ((packet[0] & cf::kSixBitMask) != cf::kGraphicsCommand) {
    return std::nullopt;
  }
  CdgCommand command;
  command.instruction = packet[cf::kInstructionOffset] & cf::kSixBitMask;
  if (!is_known_instruction(command.instruction)) {
    return std::nullopt;
  }
  for (std::size_t i = 0; i < cf::kDataSize; ++i) {
    command.data[i] = packet[cf::kDataOffset + i] & cf::kSixBitMask;
  }
  const bool tile =
      command.instruction == cf::kTileBlock || command.instruction == cf::kTileBlockXor;
  // Row and column bytes can name tiles beyond the 18 x 50 grid; such a tile is not drawn.
  if (tile && ((command.data[2] & 0x1F) >= cf::kTileRows || command.data[3] >= cf::kTileColumns)) {
    return std::nullopt;
  }
  return command;
}

void CdgInterpreter::reset() {
  // Back to an all-zero palette and screen, zero origins and offsets and no transparent colour.
  // changed_ is raised as after any command.
  palette_.fill(0);
  screen_.fill(0);
  h_origin_ = 0;
  v_origin_ = 0;
  h_offset_ = 0;
  v_offset_ = 0;
  transparent_.reset();
  changed_ = true;
}

void CdgInterpreter::apply(const CdgCommand& command) {
  // Commands that carry a colour take it from the first data byte, limited to a palette index.
  const std::uint8_t colour = command.data[0] & cf::kColourMask;
  switch (command.instruction) {
  case cf::kMemoryPreset:
    screen_.fill(colour);
    break;
  case cf::kBorderPreset:
    // The border is the outer ring of tiles in display positions, mapped through the origin like
    // everything else.
    fill_tile_row(0, colour);
    fill_tile_row(cf::kTileRows - 1, colour);
    fill_tile_column(0, colour);
    fill_tile_column(cf::kTileColumns - 1, colour);
    break;
  case cf::kTileBlock:
    draw_tile(command, false);
    break;
  case cf::kTileBlockXor:
    draw_tile(command, true);
    break;
  case cf::kScrollPreset:
    scroll(command, false);
    break;
  case cf::kScrollCopy:
    scroll(command, true);
    break;
  case cf::kDefineTransparent:
    transparent_ = colour;
    break;
  case cf::kLoadColoursLow:
    load_colours(command, 0);
    break;
  case cf::kLoadColoursHigh:
    load_colours(command, 8);
    break;
  default:
    break;
  }
  // Raised after every command, even one that changes nothing visible.
  changed_ = true;
}

// Display tile positions map to the screen through the origin; since the screen is a whole
// number of tiles, a tile never straddles the wrap.
void CdgInterpreter::fill_tile_column(std::size_t display_column, std::uint8_t colour) {
  // Example: origin 48 and display column 5 give (53 % 50) = tile column 3, then times the tile
  // width in pixels.
  const std::size_t x = ((h_origin_ + display_column) % cf::kTileColumns) * cf::kTileWidth;
  for (std::size_t y = 0; y < cf::kScreenHeight; ++y) {
    std::fill_n(screen_.begin() + static_cast<long>(y * cf::kScreenWidth + x), cf::kTileWidth,
                colour);
  }
}

void CdgInterpreter::fill_tile_row(std::size_t display_row, std::uint8_t colour) {
  const std::size_t y = ((v_origin_ + display_row) % cf::kTileRows) * cf::kTileHeight;
  // A tile row is kTileHeight consecutive screen rows, so one fill covers it.
  std::fill_n(screen_.begin() + static_cast<long>(y * cf::kScreenWidth),
              cf::kTileHeight * cf::kScreenWidth, colour);
}

// For each 6-bit tile row pattern, 0xFF in byte dx when pixel dx (leftmost first) is set, so a
// row is drawn with a few 64-bit operations.
constexpr std::array<std::uint64_t, 64> make_row_masks() {
  std::array<std::uint64_t, 64> masks{};
  for (std::size_t bits = 0; bits < 64; ++bits) {
    for (std::size_t dx = 0; dx < cf::kTileWidth; ++dx) {
      // Bit 5 is the leftmost pixel. Pattern 0b100001 sets bytes 0 and 5 to 0xFF.
      if ((bits >> (cf::kTileWidth - 1 - dx)) & 1) {
        masks[bits] |= std::uint64_t{0xFF} << (8 * dx);
      }
    }
  }
  return masks;
}
constexpr std::array<std::uint64_t, 64> kRowMasks = make_row_masks();
// Byte dx sits at bits 8*dx, which is the dx-th byte in memory only on little-endian machines.
static_assert(std::endian::native == std::endian::little, "row masks assume little-endian bytes");

void CdgInterpreter::draw_tile(const CdgCommand& command, bool exclusive_or) {
  // Multiplying by this copies the colour index into every byte.
  constexpr std::uint64_t kEveryByte = 0x0101010101010101;
  const std::uint64_t colour0 = (command.data[0] & cf::kColourMask) * kEveryByte;
  const std::uint64_t colour1 = (command.data[1] & cf::kColourMask) * kEveryByte;
  const std::size_t row = command.data[2] & 0x1F;
  const std::size_t column = command.data[3];
  const std::size_t y0 = ((v_origin_ + row) % cf::kTileRows) * cf::kTileHeight;
  const std::size_t x0 = ((h_origin_ + column) % cf::kTileColumns) * cf::kTileWidth;
  for (std::size_t dy = 0; dy < cf::kTileHeight; ++dy) {
    // Bytes where the mask is 0xFF become colour1 and all others colour0. The pattern byte is
    // already six bits, so it always indexes within the 64 masks.
    const std::uint64_t pixels = colour0 ^ ((colour0 ^ colour1) & kRowMasks[command.data[4 + dy]]);
    // Six bytes as one 4-byte and one 2-byte access, straight from registers.
    auto first = static_cast<std::uint32_t>(pixels);
    auto last = static_cast<std::uint16_t>(pixels >> 32);
    // Decoding keeps the column below kTileColumns, so the six bytes stay inside one screen row.
    std::uint8_t* line = screen_.data() + (y0 + dy) * cf::kScreenWidth + x0;
    // XOR mode combines the new indices with those already on screen instead of replacing them.
    if (exclusive_or) {
      std::uint32_t old_first = 0;
      std::uint16_t old_last = 0;
      std::memcpy(&old_first, line, 4);
      std::memcpy(&old_last, line + 4, 2);
      first ^= old_first;
      last = static_cast<std::uint16_t>(last ^ old_last);
    }
    std::memcpy(line, &first, 4);
    std::memcpy(line + 4, &last, 2);
  }
}

void CdgInterpreter::scroll(const CdgCommand& command, bool copy) {
  const std::uint8_t colour = command.data[0] & cf::kColourMask;
  const std::uint8_t h_command = (command.data[1] >> 4) & 0x03;
  const std::uint8_t v_command = (command.data[2] >> 4) & 0x03;
  // The offsets are clamped to stay inside one tile and are only stored here.
  h_offset_ = std::min<std::uint8_t>(command.data[1] & 0x07, cf::kTileWidth - 1);
  v_offset_ = std::min<std::uint8_t>(command.data[2] & 0x0F, cf::kTileHeight - 1);
  // Moving the origin moves the picture; the strip that wrapped round to the opposite edge is
  // the one coming into view, which a preset fills and a copy keeps.
  if (h_command == cf::kScrollLeftOrUp) {
    // Example: origin 49 scrolled left becomes 0.
    h_origin_ = (h_origin_ + 1) % cf::kTileColumns;
    if (!copy) {
      fill_tile_column(cf::kTileColumns - 1, colour);
    }
  } else if (h_command == cf::kScrollRightOrDown) {
    // Adding kTileColumns - 1 steps back by one without going below zero: origin 0 becomes 49.
    h_origin_ = (h_origin_ + cf::kTileColumns - 1) % cf::kTileColumns;
    if (!copy) {
      fill_tile_column(0, colour);
    }
  }
  if (v_command == cf::kScrollLeftOrUp) {
    v_origin_ = (v_origin_ + 1) % cf::kTileRows;
    if (!copy) {
      fill_tile_row(cf::kTileRows - 1, colour);
    }
  } else if (v_command == cf::kScrollRightOrDown) {
    v_origin_ = (v_origin_ + cf::kTileRows - 1) % cf::kTileRows;
    if (!copy) {
      fill_tile_row(0, colour);
    }
  }
}

void CdgInterpreter::load_colours(const CdgCommand& command, std::size_t first) {
  // Eight entries per command: the Low command fills entries 0 to 7 and the High command fills 8
  // to 15.
  for (std::size_t i = 0; i < 8; ++i) {
    // Each colour takes two six-bit bytes. Red is bits 5 to 2 of the first byte. Green is bits 1
    // and 0 of the first byte followed by bits 5 and 4 of the second. Blue is bits 3 to 0 of the
    // second.
    const std::uint8_t high = command.data[2 * i];
    const std::uint8_t low = command.data[2 * i + 1];
    const unsigned red = (high >> 2) & 0x0F;
    const unsigned green = ((high & 0x03) << 2) | ((low >> 4) & 0x03);
    const unsigned blue = low & 0x0F;
    // Packed as 0x0RGB, the layout render_frame unpacks.
    palette_[first + i] = static_cast<std::uint16_t>((red << 8) | (green << 4) | blue);
  }
}

} // namespace corvella::audio
