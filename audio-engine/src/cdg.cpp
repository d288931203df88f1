/*
 * Turns CD+G bytes into RGBA picture frames. from_bytes keeps only whole packets; seek feeds
 * packets up to a time through decode_cdg_packet into the interpreter; render_frame turns the
 * interpreter's screen and palette into pixels. position_ counts the packets already applied. A
 * forward seek carries on from there, while a backward seek resets the interpreter and replays
 * from packet 0.
 */
#include "corvella/audio/cdg.h"

#include "file_read.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

namespace corvella::audio {
namespace cf = cdg_format;
namespace {

// floor(seconds x 300) as a packet number, clamped before the conversion: a double that is
// NaN, negative or beyond the range of size_t cannot be converted.
std::size_t packet_target(double seconds) {
  const double target = seconds * static_cast<double>(cf::kPacketsPerSecond);
  if (!(target > 0.0)) {
    return 0;
  }
  if (target >= static_cast<double>(std::numeric_limits<std::size_t>::max())) {
    return std::numeric_limits<std::size_t>::max();
  }
  return static_cast<std::size_t>(target);
}

} // namespace

std::expected<CdgDecoder, AudioError> CdgDecoder::from_bytes(std::span<const std::uint8_t> bytes) {
  // Rounds down to whole packets, so trailing bytes are dropped. Input shorter than one packet
  // gives 0 and the error.
  const std::size_t whole = bytes.size() / cf::kPacketSize * cf::kPacketSize;
  if (whole == 0) {
    return std::unexpected(AudioError::cdg("No CDG data found"));
  }
  return CdgDecoder(
      std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(whole)));
}

std::expected<CdgDecoder, AudioError> CdgDecoder::from_file(const std::filesystem::path& path) {
  auto bytes = read_whole_file(path);
  if (!bytes) {
    return std::unexpected(std::move(bytes.error()));
  }
  return from_bytes(*bytes);
}

void CdgDecoder::seek(double seconds) {
  // Clamped to packet_count, so a time past the end applies every packet and stops.
  const std::size_t target = std::min(packet_target(seconds), packet_count());
  // The picture is built only from earlier commands, so going back means replaying from the start.
  if (target < position_) {
    interpreter_.reset();
    position_ = 0;
  }
  for (; position_ < target; ++position_) {
    const std::span<const std::uint8_t, cf::kPacketSize> packet(
        packets_.data() + position_ * cf::kPacketSize, cf::kPacketSize);
    // Packets that decode to nothing are skipped but still advance the position.
    if (const auto command = decode_cdg_packet(packet)) {
      interpreter_.apply(*command);
    }
  }
}

std::vector<std::uint8_t> CdgDecoder::render_frame() const {
  std::vector<std::uint8_t> frame(cf::kFrameBytes);
  std::array<std::array<std::uint8_t, 4>, cf::kPaletteSize> rgba{};
  for (std::size_t i = 0; i < cf::kPaletteSize; ++i) {
    const unsigned c = interpreter_.palette()[i];
    // Each 4-bit channel scales to 8 bits by times 17, so 0 gives 0 and 15 gives 255. Only the
    // transparent index gets alpha 0.
    rgba[i] = {static_cast<std::uint8_t>(((c >> 8) & 15) * 17),
               static_cast<std::uint8_t>(((c >> 4) & 15) * 17),
               static_cast<std::uint8_t>((c & 15) * 17),
               static_cast<std::uint8_t>(interpreter_.transparent() == i ? 0 : 255)};
  }
  // The origins are in tiles and are converted to pixels here.
  const std::size_t x0 = interpreter_.horizontal_origin() * cf::kTileWidth;
  const std::size_t y0 = interpreter_.vertical_origin() * cf::kTileHeight;
  const auto& screen = interpreter_.screen();
  std::uint8_t* out = frame.data();
  for (std::size_t i = 0; i < cf::kScreenHeight; ++i) {
    // Output row i is screen row y0 + i, wrapping past the bottom back to row 0.
    const std::uint8_t* row = screen.data() + ((y0 + i) % cf::kScreenHeight) * cf::kScreenWidth;
    // The row starts at the horizontal origin and wraps round to column 0.
    for (std::size_t j = x0; j < cf::kScreenWidth; ++j, out += 4) {
      std::memcpy(out, rgba[row[j]].data(), 4);
    }
    for (std::size_t j = 0; j < x0; ++j, out += 4) {
      std::memcpy(out, rgba[row[j]].data(), 4);
    }
  }
  return frame;
}

void CdgDecoder::reset() {
  interpreter_.reset();
  position_ = 0;
}

} // namespace corvella::audio
