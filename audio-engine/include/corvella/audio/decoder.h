// The audio decoder: turns a whole encoded file held in memory (MP3, WAV, Ogg Vorbis, FLAC)
// into interleaved signed 16-bit samples, handed out as floats scaled by 1/32768. The format is
// recognised from the bytes, never from a file name. A decoder owns its bytes and is used by one
// thread at a time (built on the owner's thread, then pulled from the mixing thread).
#pragma once

#include "corvella/audio/audio_source.h"
#include "corvella/support/text_error.h"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <vector>

namespace corvella::audio {

class Decoder : public AudioSource {
public:
  // Drops the samples of the first `seconds` seconds. Negative and NaN count as 0; a duration
  // past the end leaves nothing to play. Only meaningful before the first read.
  virtual void skip(double seconds) = 0;
};

// Why no decoder could be opened; `message()` is the decoding library's text or
// "Unrecognized audio format".
using DecodeError = support::TextError<struct DecodeTag>;

// Opens a decoder over `bytes`, or gives the decoder's error when the bytes hold no audio it
// recognises.
[[nodiscard]] std::expected<std::unique_ptr<Decoder>, DecodeError>
open_decoder(std::vector<std::uint8_t> bytes);

} // namespace corvella::audio
