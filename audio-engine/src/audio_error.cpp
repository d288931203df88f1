/*
 * Builds AudioError values through one factory per kind and renders them two ways: message() puts
 * a kind-specific prefix before the detail for people, and debug_string() gives the kind's name
 * with the detail quoted and escaped, such as Zip("bad\nentry"). Only the error_code factory keeps
 * a code beside its text.
 */
#include "corvella/audio/audio_error.h"

#include <fmt/format.h>

namespace corvella::audio {
namespace {

// Quotes `text` with the escapes of a debug string: backslash, quote and control characters.
std::string debug_quoted(std::string_view text) {
  std::string out = "\"";
  for (char ch : text) {
    switch (ch) {
    case '"':
      out += "\\\"";
      break;
    case '\\':
      out += "\\\\";
      break;
    case '\n':
      out += "\\n";
      break;
    case '\r':
      out += "\\r";
      break;
    case '\t':
      out += "\\t";
      break;
    default:
      if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f) {
        out += fmt::format("\\u{{{:x}}}", static_cast<unsigned char>(ch));
      } else {
        out += ch;
      }
    }
  }
  out += '"';
  return out;
}

} // namespace

AudioError AudioError::io(std::error_code code) {
  // The detail is the code's own message text, and the code itself is kept too.
  return AudioError(AudioErrorKind::Io, code.message(), code);
}
AudioError AudioError::io(std::string detail) {
  return AudioError(AudioErrorKind::Io, std::move(detail));
}
AudioError AudioError::playback(std::string detail) {
  return AudioError(AudioErrorKind::Playback, std::move(detail));
}
AudioError AudioError::cdg(std::string detail) {
  return AudioError(AudioErrorKind::Cdg, std::move(detail));
}
AudioError AudioError::pitch_tempo(std::string detail) {
  return AudioError(AudioErrorKind::PitchTempo, std::move(detail));
}
AudioError AudioError::zip(std::string detail) {
  return AudioError(AudioErrorKind::Zip, std::move(detail));
}

std::string AudioError::message() const {
  switch (kind_) {
  case AudioErrorKind::Io:
    return fmt::format("I/O error: {}", detail_);
  case AudioErrorKind::Playback:
    return fmt::format("Playback error: {}", detail_);
  case AudioErrorKind::Cdg:
    return fmt::format("CDG error: {}", detail_);
  case AudioErrorKind::PitchTempo:
    return fmt::format("Pitch/tempo error: {}", detail_);
  case AudioErrorKind::Zip:
    return fmt::format("ZIP error: {}", detail_);
  }
  // Reached only for a kind value outside the five named ones; the bare detail is then returned
  // without a prefix.
  return detail_;
}

std::string AudioError::debug_string() const {
  return fmt::format("{}({})", kind_name(kind_), debug_quoted(detail_));
}

std::string_view kind_name(AudioErrorKind kind) {
  switch (kind) {
  case AudioErrorKind::Io:
    return "Io";
  case AudioErrorKind::Playback:
    return "Playback";
  case AudioErrorKind::Cdg:
    return "Cdg";
  case AudioErrorKind::PitchTempo:
    return "PitchTempo";
  case AudioErrorKind::Zip:
    return "Zip";
  }
  // Same fallback for an unnamed kind value.
  return "Unknown";
}

} // namespace corvella::audio
