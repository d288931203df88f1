// CdgDecoder: a song's CD+G packets and a screen interpreter replayed up to a point in time,
// rendered as a 300 x 216 RGBA frame.
// No lock of its own: the holder serialises every call (the host keeps it behind one mutex).
// Invariants: at least one packet; position() <= packet_count(); the interpreter holds exactly
// the effect of packets [0, position()).
#pragma once

#include "corvella/audio/audio_error.h"
#include "corvella/audio/cdg_interpreter.h"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <vector>

namespace corvella::audio {

class CdgDecoder {
public:
  // Cuts `bytes` into 24-byte packets (a shorter last piece is dropped); fails with
  // Cdg "No CDG data found" when not one whole packet is there.
  [[nodiscard]] static std::expected<CdgDecoder, AudioError>
  from_bytes(std::span<const std::uint8_t> bytes);
  // Reads a CD+G file whole (Io on failure), then as from_bytes.
  [[nodiscard]] static std::expected<CdgDecoder, AudioError>
  from_file(const std::filesystem::path& path);

  // Brings the screen to the state of `seconds` into the song: packets [0, floor(300 s)) applied,
  // at most all of them. NaN and negative times count as 0, huge ones as the end. Going back
  // replays from a fresh screen; going forward applies only the packets in between.
  void seek(double seconds);
  // The current screen as 300 x 216 RGBA pixels (259,200 bytes), rows top to bottom; the
  // tile origins are applied, the fine scroll offsets are not. Alpha is 0 for the transparent
  // colour, 255 otherwise.
  [[nodiscard]] std::vector<std::uint8_t> render_frame() const;
  // Back to the state before the first packet.
  void reset();

  [[nodiscard]] std::size_t packet_count() const {
    return packets_.size() / cdg_format::kPacketSize;
  }
  // Packets replayed so far (applied or passed over).
  [[nodiscard]] std::size_t position() const { return position_; }
  [[nodiscard]] bool changed() const { return interpreter_.changed(); }
  void clear_changed() { interpreter_.clear_changed(); }
  [[nodiscard]] const CdgInterpreter& interpreter() const { return interpreter_; }

private:
  explicit CdgDecoder(std::vector<std::uint8_t> packets) : packets_(std::move(packets)) {}

  std::vector<std::uint8_t> packets_; // whole packets back to back
  std::size_t position_ = 0;
  CdgInterpreter interpreter_;
};

} // namespace corvella::audio
