// KaraokeSource: one song loaded whole into memory from disk: the encoded audio bytes, a
// display name and, when the song has lyrics graphics, the raw CD+G data.
// A plain record owned by whoever holds it; nothing in it is shared, and no file stays open.
#pragma once

#include "corvella/audio/audio_error.h"
#include "corvella/audio/byte_cursor.h"
#include "corvella/audio/cdg.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace corvella::audio {

struct KaraokeSource {
  std::vector<std::uint8_t> audio;              // the whole encoded audio file
  std::string name;                             // display name
  std::optional<std::vector<std::uint8_t>> cdg; // 24-byte CD+G packets back to back

  // Loads a song by its lower-cased extension: "zip" (the last .mp3 and .cdg entries in
  // archive order), "mp3" (with the CD+G file beside it, when there is one), "mp4", "mkv",
  // "avi" (plain bytes). Any other extension fails with Playback "Unsupported file format: {}".
  [[nodiscard]] static std::expected<KaraokeSource, AudioError>
  from_path(const std::filesystem::path& path);

  // None without CD+G data; otherwise CdgDecoder::from_bytes over it (Cdg "No CDG data found"
  // when it holds not one whole packet).
  [[nodiscard]] std::optional<std::expected<CdgDecoder, AudioError>> cdg_decoder() const {
    if (!cdg) {
      return std::nullopt;
    }
    return CdgDecoder::from_bytes(*cdg);
  }

  // A reader at position 0 over a copy of `audio`.
  [[nodiscard]] ByteCursor mp3_cursor() const { return ByteCursor(audio); }
};

} // namespace corvella::audio
