/*
 * Tests CdgInterpreter and the frames CdgDecoder renders from it. Packets built with the testing
 * helpers are replayed through played(), and the RGBA frame is checked at chosen pixels. The frame
 * is 300 × 216 pixels at four bytes each, and the grey palettes make entry i show as 17 × i. The
 * screen is a grid of 6 × 12 pixel tiles, 50 columns by 18 rows, and scrolling moves a tile-sized
 * origin that wraps round this grid. Other cases cover the filtering in decode_cdg_packet, the
 * changed flag and reset.
 */
#include "corvella/audio/cdg_interpreter.h"

#include "corvella/audio/cdg.h"
#include "corvella/audio/testing/cdg_packets.h"

#include <gtest/gtest.h>

namespace corvella::audio {
namespace {

namespace cdg = testing::cdg;
namespace cf = cdg_format;
using Rgba = std::array<std::uint8_t, 4>;

// A decoder that has applied every packet of `packets`.
CdgDecoder played(std::initializer_list<cdg::Packet> packets) {
  cdg::Stream stream;
  for (const auto& p : packets) {
    stream.add(p);
  }
  // Seeking to 1e9 seconds clamps to the last packet, so every packet is applied before the
  // decoder is moved out.
  auto decoder = CdgDecoder::from_bytes(stream.bytes());
  EXPECT_TRUE(decoder);
  decoder->seek(1e9);
  return std::move(*decoder);
}

Rgba pixel(const std::vector<std::uint8_t>& frame, std::size_t row, std::size_t column) {
  // Row-major RGBA: four bytes per pixel and kScreenWidth pixels per row.
  const std::size_t at = (row * cf::kScreenWidth + column) * 4;
  return {frame[at], frame[at + 1], frame[at + 2], frame[at + 3]};
}

// Colour index i shows as grey level 17 * i once this palette is loaded.
cdg::Packet grey_low() {
  // A 4-bit component v renders as 17 × v, so 0x7 gives 119 and 0xF gives 255.
  return cdg::load_colours(false, {0x000, 0x111, 0x222, 0x333, 0x444, 0x555, 0x666, 0x777});
}
cdg::Packet grey_high() {
  return cdg::load_colours(true, {0x888, 0x999, 0xAAA, 0xBBB, 0xCCC, 0xDDD, 0xEEE, 0xFFF});
}
Rgba grey(std::uint8_t index) {
  const auto v = static_cast<std::uint8_t>(index * 17);
  return {v, v, v, 255};
}

TEST(CdgRenderTest, FreshScreenIsPaletteZeroAndOpaque) {
  const auto frame = played({cdg::packet(0, {}, 0)}).render_frame();
  // 300 × 216 pixels × 4 bytes.
  ASSERT_EQ(frame.size(), 259'200u);
  for (std::size_t i = 0; i < frame.size(); i += 4) {
    ASSERT_EQ(Rgba({frame[i], frame[i + 1], frame[i + 2], frame[i + 3]}), Rgba({0, 0, 0, 255}))
        << i;
  }
}

TEST(CdgRenderTest, ColourTablesLoadLowAndHighEntries) {
  const auto decoder =
      played({cdg::load_colours(false, {0xF80, 0x0F0, 0x00F, 0x123, 0, 0, 0, 0xFFF}),
              cdg::load_colours(true, {0xABC, 0, 0, 0, 0, 0, 0, 0x987})});
  const auto& palette = decoder.interpreter().palette();
  EXPECT_EQ(palette[0], 0xF80);
  EXPECT_EQ(palette[1], 0x0F0);
  EXPECT_EQ(palette[3], 0x123);
  EXPECT_EQ(palette[7], 0xFFF);
  EXPECT_EQ(palette[8], 0xABC);
  EXPECT_EQ(palette[15], 0x987);
  // Entry 0 (0xF80) fills the fresh screen and renders as 15 × 17, 8 × 17 and 0, which is 255,
  // 136, 0.
  EXPECT_EQ(pixel(decoder.render_frame(), 100, 100), Rgba({255, 136, 0, 255}));
}

TEST(CdgRenderTest, ColourBytesIgnoreTheirTopTwoBits) {
  auto p = cdg::load_colours(false, {0x5A3, 0, 0, 0, 0, 0, 0, 0});
  // Setting the top two bits of both colour bytes leaves entry 0 at 0x5A3, so only the low six
  // bits of each byte count.
  p[cf::kDataOffset] |= 0xC0;
  p[cf::kDataOffset + 1] |= 0xC0;
  EXPECT_EQ(played({p}).interpreter().palette()[0], 0x5A3);
}

TEST(CdgRenderTest, TransparentColourHasAlphaZero) {
  const auto decoder =
      played({grey_low(), cdg::define_transparent(0), cdg::tile(0, 1, 0, 0, cdg::solid_rows())});
  const auto frame = decoder.render_frame();
  EXPECT_EQ(pixel(frame, 0, 0), grey(1));
  EXPECT_EQ(pixel(frame, 50, 50), Rgba({0, 0, 0, 0}));
  EXPECT_EQ(decoder.interpreter().transparent(), 0);
}

TEST(CdgRenderTest, TileAtRowOneColumnTwoDrawsItsBits) {
  cdg::TileRows rows{};
  rows[0] = 0b100000;  // leftmost pixel
  rows[11] = 0b000001; // rightmost pixel of the last line
  rows[5] = 0b110011;
  // Tile row 1, column 2 spans pixel rows 12-23 and columns 12-17. A set bit draws colour1 (14)
  // and a clear bit draws colour0 (9), with bit 5 as the leftmost column.
  const auto frame =
      played({grey_low(), grey_high(), cdg::memory_preset(2), cdg::tile(9, 14, 1, 2, rows)})
          .render_frame();
  EXPECT_EQ(pixel(frame, 12, 12), grey(14));
  EXPECT_EQ(pixel(frame, 12, 13), grey(9));
  EXPECT_EQ(pixel(frame, 23, 17), grey(14));
  EXPECT_EQ(pixel(frame, 23, 16), grey(9));
  EXPECT_EQ(pixel(frame, 17, 12), grey(14));
  EXPECT_EQ(pixel(frame, 17, 14), grey(9));
  EXPECT_EQ(pixel(frame, 17, 16), grey(14));
  // Just outside the tile the preset colour remains.
  EXPECT_EQ(pixel(frame, 11, 12), grey(2));
  EXPECT_EQ(pixel(frame, 24, 12), grey(2));
  EXPECT_EQ(pixel(frame, 12, 11), grey(2));
  EXPECT_EQ(pixel(frame, 12, 18), grey(2));
}

TEST(CdgRenderTest, XorTilesCombineWithTheScreen) {
  cdg::TileRows rows{};
  rows.fill(0b101010);
  // After preset 5, set bits in 0b101010 XOR with colour1 3 to give 6, and clear bits XOR with
  // colour0 0 and keep 5.
  const auto once =
      played({grey_low(), cdg::memory_preset(5), cdg::tile_xor(0, 3, 0, 0, rows)}).render_frame();
  EXPECT_EQ(pixel(once, 0, 0), grey(5 ^ 3));
  EXPECT_EQ(pixel(once, 0, 1), grey(5));
  const auto twice = played({grey_low(), cdg::memory_preset(5), cdg::tile_xor(0, 3, 0, 0, rows),
                             cdg::tile_xor(1, 3, 0, 0, rows)})
                         .render_frame();
  // The second XOR gives 6 ^ 3 = 5 at column 0 and 5 ^ 1 = 4 at column 1.
  EXPECT_EQ(pixel(twice, 0, 0), grey(5));
  EXPECT_EQ(pixel(twice, 0, 1), grey(4));
}

TEST(CdgRenderTest, TilesOutsideTheGridAreIgnored) {
  for (const auto& [row, column] :
       {std::pair{18, 0}, std::pair{31, 0}, std::pair{0, 50}, std::pair{0, 63}}) {
    const auto p = cdg::tile(1, 1, static_cast<std::uint8_t>(row),
                             static_cast<std::uint8_t>(column), cdg::solid_rows());
    EXPECT_FALSE(decode_cdg_packet(p)) << row << "," << column;
  }
  const auto decoder = played(
      {cdg::tile(1, 1, 18, 0, cdg::solid_rows()), cdg::tile(1, 1, 0, 50, cdg::solid_rows())});
  for (const std::uint8_t cell : decoder.interpreter().screen()) {
    ASSERT_EQ(cell, 0);
  }
}

TEST(CdgRenderTest, TileRowIgnoresTheTopBitOfItsByte) {
  // The row byte holds 5 bits; 0x21 is row 1.
  const auto decoder = played({cdg::tile(0, 7, 0x21, 0, cdg::solid_rows())});
  // Row 1 starts at pixel row 12.
  EXPECT_EQ(decoder.interpreter().screen_at(12, 0), 7);
}

TEST(CdgRenderTest, BorderPresetFillsTheOuterTiles) {
  const auto frame = played({grey_low(), cdg::border_preset(4)}).render_frame();
  // The border is the outer ring of tiles: pixel rows 0-11 and 204-215 and columns 0-5 and
  // 294-299. The inner rectangle from (12, 6) to (203, 293) keeps colour 0.
  for (const auto& [row, column] : {std::pair{0, 0}, std::pair{11, 150}, std::pair{215, 299},
                                    std::pair{100, 5}, std::pair{100, 294}, std::pair{204, 100}}) {
    EXPECT_EQ(pixel(frame, row, column), grey(4)) << row << "," << column;
  }
  for (const auto& [row, column] : {std::pair{12, 6}, std::pair{203, 293}, std::pair{100, 100}}) {
    EXPECT_EQ(pixel(frame, row, column), grey(0)) << row << "," << column;
  }
}

TEST(CdgRenderTest, HorizontalScrollMovesTheOrigin) {
  auto decoder = played({grey_low(), cdg::tile(0, 1, 0, 0, cdg::solid_rows()),
                         cdg::tile(0, 2, 0, 1, cdg::solid_rows()),
                         cdg::scroll_copy(cf::kScrollLeftOrUp, cf::kScrollNone)});
  // Scrolling left by one tile makes the origin 1, so frame column x shows screen column (x + 6)
  // mod 300.
  EXPECT_EQ(decoder.interpreter().horizontal_origin(), 1u);
  auto frame = decoder.render_frame();
  EXPECT_EQ(pixel(frame, 0, 0), grey(2));   // frame column 0 shows screen column 6
  EXPECT_EQ(pixel(frame, 0, 294), grey(1)); // frame column 294 shows screen column 0
  EXPECT_EQ(pixel(frame, 0, 293), grey(0));

  // A tile drawn now lands in display coordinates.
  decoder = played({grey_low(), cdg::scroll_copy(cf::kScrollLeftOrUp, cf::kScrollNone),
                    cdg::tile(0, 3, 0, 0, cdg::solid_rows())});
  // Drawn after the scroll, tile (0, 0) is stored at screen column 6, the column shown at frame
  // column 0.
  EXPECT_EQ(decoder.interpreter().screen_at(0, 6), 3);
  EXPECT_EQ(pixel(decoder.render_frame(), 0, 0), grey(3));

  decoder = played({grey_low(), cdg::tile(0, 1, 0, 0, cdg::solid_rows()),
                    cdg::scroll_copy(cf::kScrollRightOrDown, cf::kScrollNone)});
  // Scrolling right from 0 wraps the origin to 49 of 50 columns, so frame column 6 shows screen
  // column 0.
  EXPECT_EQ(decoder.interpreter().horizontal_origin(), 49u);
  frame = decoder.render_frame();
  EXPECT_EQ(pixel(frame, 0, 6), grey(1));
  EXPECT_EQ(pixel(frame, 0, 0), grey(0));
}

TEST(CdgRenderTest, VerticalScrollMovesTheOriginAndWraps) {
  auto decoder = played({grey_low(), cdg::tile(0, 1, 0, 0, cdg::solid_rows()),
                         cdg::scroll_copy(cf::kScrollNone, cf::kScrollLeftOrUp)});
  EXPECT_EQ(decoder.interpreter().vertical_origin(), 1u);
  auto frame = decoder.render_frame();
  // With origin 1 of 18 tile rows, frame row 204 (tile row 17) shows screen tile row (17 + 1) mod
  // 18 = 0.
  EXPECT_EQ(pixel(frame, 204, 0), grey(1)); // the top tile row came round to the bottom
  EXPECT_EQ(pixel(frame, 0, 0), grey(0));

  decoder = played({grey_low(), cdg::tile(0, 1, 0, 0, cdg::solid_rows()),
                    cdg::scroll_copy(cf::kScrollNone, cf::kScrollRightOrDown),
                    cdg::scroll_copy(cf::kScrollNone, cf::kScrollRightOrDown)});
  // Two downward scrolls give 18 - 2 = 16; frame row 24 is tile row 2, and (2 + 16) mod 18 = 0.
  EXPECT_EQ(decoder.interpreter().vertical_origin(), 16u);
  EXPECT_EQ(pixel(decoder.render_frame(), 24, 0), grey(1));
}

TEST(CdgRenderTest, ScrollPresetFillsTheStripComingIntoView) {
  const auto left = played({grey_low(), cdg::tile(0, 1, 0, 0, cdg::solid_rows()),
                            cdg::scroll_preset(6, cf::kScrollLeftOrUp, cf::kScrollNone)})
                        .render_frame();
  // After a left scroll, the strip entering at the right edge (columns 294-299) is filled with 6
  // instead of showing the wrapped-round tile.
  EXPECT_EQ(pixel(left, 0, 294), grey(6));
  EXPECT_EQ(pixel(left, 215, 299), grey(6));
  EXPECT_EQ(pixel(left, 0, 293), grey(0));
  const auto down =
      played({grey_low(), cdg::scroll_preset(7, cf::kScrollNone, cf::kScrollRightOrDown)})
          .render_frame();
  // Scrolling down fills the strip entering at the top, pixel rows 0-11, with 7.
  EXPECT_EQ(pixel(down, 0, 0), grey(7));
  EXPECT_EQ(pixel(down, 11, 299), grey(7));
  EXPECT_EQ(pixel(down, 12, 0), grey(0));
}

TEST(CdgRenderTest, FineOffsetsAreKeptButNotRendered) {
  const auto decoder = played({grey_low(), cdg::tile(0, 1, 0, 0, cdg::solid_rows()),
                               cdg::scroll(true, 0, cf::kScrollNone, 3, cf::kScrollNone, 7)});
  // Offsets 3 and 7 are stored, yet the tile still renders at columns 0-5.
  EXPECT_EQ(decoder.interpreter().horizontal_offset(), 3);
  EXPECT_EQ(decoder.interpreter().vertical_offset(), 7);
  const auto frame = decoder.render_frame();
  EXPECT_EQ(pixel(frame, 0, 0), grey(1));
  EXPECT_EQ(pixel(frame, 0, 6), grey(0));
}

TEST(CdgRenderTest, MemoryPresetFillsTheWholeScreen) {
  const auto frame =
      played({grey_low(), cdg::border_preset(3), cdg::memory_preset(6, 15)}).render_frame();
  EXPECT_EQ(pixel(frame, 0, 0), grey(6));
  EXPECT_EQ(pixel(frame, 108, 150), grey(6));
}

TEST(CdgInterpreterTest, OnlyGraphicsPacketsOfKnownInstructionsDecode) {
  struct Case {
    std::string label;
    cdg::Packet packet;
    bool decodes;
  };
  // Set channel bits in the command byte and set top bits in the instruction byte still decode.
  // Command 0, another command byte, and instructions 3 and 32 do not.
  const std::vector<Case> cases = {
      {"memory preset", cdg::memory_preset(1), true},
      {"graphics with channel bits set", cdg::packet(cf::kMemoryPreset, {1}, 0xC9), true},
      {"instruction with top bits set", cdg::packet(0x40 | cf::kBorderPreset, {1}), true},
      {"empty packet", cdg::packet(0, {}, 0), false},
      {"extended graphics mode", cdg::packet(cf::kMemoryPreset, {1}, 0x0A), false},
      {"unknown instruction", cdg::packet(3, {1}), false},
      {"unknown instruction 32", cdg::packet(32, {1}), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decode_cdg_packet(c.packet).has_value(), c.decodes) << c.label;
  }
}

TEST(CdgInterpreterTest, EveryAppliedCommandRaisesTheChangedFlag) {
  CdgInterpreter interpreter;
  // A new interpreter starts with the flag raised; each command below and reset() raise it again
  // after clear_changed().
  EXPECT_TRUE(interpreter.changed());
  for (const auto& p :
       {cdg::memory_preset(0), cdg::load_colours(false, {}), cdg::define_transparent(2),
        cdg::scroll_copy(cf::kScrollNone, cf::kScrollNone)}) {
    interpreter.clear_changed();
    interpreter.apply(*decode_cdg_packet(p));
    EXPECT_TRUE(interpreter.changed());
  }
  interpreter.clear_changed();
  interpreter.reset();
  EXPECT_TRUE(interpreter.changed());
}

TEST(CdgInterpreterTest, ResetRestoresTheFreshState) {
  CdgInterpreter interpreter;
  for (const auto& p : {grey_high(), cdg::memory_preset(9), cdg::define_transparent(1),
                        cdg::scroll_copy(cf::kScrollLeftOrUp, cf::kScrollLeftOrUp)}) {
    interpreter.apply(*decode_cdg_packet(p));
  }
  interpreter.reset();
  // A newly built interpreter serves as the reference for the fresh state.
  const CdgInterpreter fresh;
  EXPECT_EQ(interpreter.palette(), fresh.palette());
  EXPECT_EQ(interpreter.screen(), fresh.screen());
  EXPECT_EQ(interpreter.horizontal_origin(), 0u);
  EXPECT_EQ(interpreter.vertical_origin(), 0u);
  EXPECT_FALSE(interpreter.transparent());
}

} // namespace
} // namespace corvella::audio
