// MP3 decoding with libmpg123 from memory: quiet, signed 16-bit output, sample-accurate skip.
#pragma once

#include "corvella/audio/decoder.h"

#include <cstddef>
#include <expected>
#include <memory>
#include <string>
#include <vector>

namespace corvella::audio::detail {

// Gives the decoder, or libmpg123's error text with `bytes` handed back unchanged.
[[nodiscard]] std::expected<std::unique_ptr<Decoder>, DecodeError>
open_mp3(std::vector<std::uint8_t>& bytes);

} // namespace corvella::audio::detail
