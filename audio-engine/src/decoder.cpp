#include "corvella/audio/decoder.h"

#include "mp3_decoder.h"
#include "sndfile_decoder.h"

#include <utility>

namespace corvella::audio {
namespace {

// An ID3v2 tag or an MPEG frame sync at the start: most likely MP3, so libmpg123 goes first.
bool looks_like_mp3(const std::vector<std::uint8_t>& b) {
  if (b.size() >= 3 && b[0] == 'I' && b[1] == 'D' && b[2] == '3') {
    return true;
  }
  return b.size() >= 2 && b[0] == 0xFF && (b[1] & 0xE0) == 0xE0;
}

constexpr const char* kUnrecognized = "Unrecognized audio format";

} // namespace

std::expected<std::unique_ptr<Decoder>, DecodeError> open_decoder(std::vector<std::uint8_t> bytes) {
  if (looks_like_mp3(bytes)) {
    if (auto mp3 = detail::open_mp3(bytes)) {
      return mp3;
    }
    bool is_mpeg = false;
    if (auto other = detail::open_sndfile(bytes, is_mpeg)) {
      return other;
    }
    return std::unexpected(DecodeError(kUnrecognized));
  }
  bool is_mpeg = false;
  if (auto other = detail::open_sndfile(bytes, is_mpeg)) {
    return other;
  }
  if (auto mp3 = detail::open_mp3(bytes)) {
    return mp3;
  }
  return std::unexpected(DecodeError(kUnrecognized));
}

} // namespace corvella::audio
