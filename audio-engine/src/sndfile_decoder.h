// WAV, Ogg Vorbis, FLAC (and the other formats libsndfile reads) from memory through its
// virtual I/O, as signed 16-bit samples.
#pragma once

#include "corvella/audio/decoder.h"

#include <cstddef>
#include <expected>
#include <memory>
#include <string>
#include <vector>

namespace corvella::audio::detail {

// Gives the decoder, or an error text when libsndfile does not recognise the bytes. MPEG audio
// is refused here (libmpg123 decodes it), with `is_mpeg` set so the caller knows why. On
// failure `bytes` is handed back unchanged.
[[nodiscard]] std::expected<std::unique_ptr<Decoder>, DecodeError>
open_sndfile(std::vector<std::uint8_t>& bytes, bool& is_mpeg);

} // namespace corvella::audio::detail
