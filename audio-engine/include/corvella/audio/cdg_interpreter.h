// CdgInterpreter: the CD+G screen state that graphics commands draw on: a 16-colour palette,
// a 300 x 216 screen of colour indices held as a circular buffer whose origin moves with tile
// scrolling, the fine scroll offsets, the transparent colour and a changed flag.
// Not thread-safe; the owner serialises access.
// Invariants: every screen cell and the transparent colour are 0..15; the horizontal origin
// is 0..49 and the vertical origin 0..17 tiles.
#pragma once

#include "corvella/audio/cdg_format.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace corvella::audio {

// One graphics command decoded from a packet: the instruction and its data bytes, already
// masked to 6 bits.
struct CdgCommand {
  std::uint8_t instruction = 0;
  std::array<std::uint8_t, cdg_format::kDataSize> data{};
};

// Decodes one 24-byte packet. None for packets of other subcode modes, for instructions
// outside the format, and for tile blocks whose row or column lies outside the tile grid.
[[nodiscard]] std::optional<CdgCommand>
decode_cdg_packet(std::span<const std::uint8_t, cdg_format::kPacketSize> packet);

class CdgInterpreter {
public:
  using Palette = std::array<std::uint16_t, cdg_format::kPaletteSize>;
  using Screen = std::array<std::uint8_t, cdg_format::kScreenWidth * cdg_format::kScreenHeight>;

  // A fresh state: palette all black, screen all index 0, origins 0, no transparent colour,
  // changed flag raised.
  CdgInterpreter() { reset(); }

  // Back to the fresh state, palette included; raises the changed flag.
  void reset();
  // Applies one command and raises the changed flag.
  void apply(const CdgCommand& command);

  [[nodiscard]] const Palette& palette() const { return palette_; }
  // The screen in its own coordinates (row-major, 300 columns), before the origin is applied.
  [[nodiscard]] const Screen& screen() const { return screen_; }
  [[nodiscard]] std::uint8_t screen_at(std::size_t row, std::size_t column) const {
    return screen_[row * cdg_format::kScreenWidth + column];
  }
  [[nodiscard]] std::size_t horizontal_origin() const { return h_origin_; }
  [[nodiscard]] std::size_t vertical_origin() const { return v_origin_; }
  [[nodiscard]] std::uint8_t horizontal_offset() const { return h_offset_; }
  [[nodiscard]] std::uint8_t vertical_offset() const { return v_offset_; }
  [[nodiscard]] std::optional<std::uint8_t> transparent() const { return transparent_; }

  [[nodiscard]] bool changed() const { return changed_; }
  void clear_changed() { changed_ = false; }

private:
  void fill_tile_column(std::size_t display_column, std::uint8_t colour);
  void fill_tile_row(std::size_t display_row, std::uint8_t colour);
  void draw_tile(const CdgCommand& command, bool exclusive_or);
  void scroll(const CdgCommand& command, bool copy);
  void load_colours(const CdgCommand& command, std::size_t first);

  Palette palette_{};
  Screen screen_{};
  std::size_t h_origin_ = 0;  // tiles, 0..49
  std::size_t v_origin_ = 0;  // tiles, 0..17
  std::uint8_t h_offset_ = 0; // pixels, kept but not rendered
  std::uint8_t v_offset_ = 0;
  std::optional<std::uint8_t> transparent_;
  bool changed_ = true;
};

} // namespace corvella::audio
