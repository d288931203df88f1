// AudioError: the one error type of the audio engine. Every fallible audio operation reports
// exactly one of five kinds; the display texts are produced by message() alone.
// A plain value: copy it freely between threads.
#pragma once

#include "corvella/support/message_format.h"

#include <string>
#include <string_view>
#include <system_error>

namespace corvella::audio {

enum class AudioErrorKind { Io, Playback, Cdg, PitchTempo, Zip };

class AudioError {
public:
  // An operating-system failure; the detail is the system's text for `code`.
  [[nodiscard]] static AudioError io(std::error_code code);
  // An I/O failure described by a reader of ours (for example a corrupt archive entry).
  [[nodiscard]] static AudioError io(std::string detail);
  [[nodiscard]] static AudioError playback(std::string detail);
  [[nodiscard]] static AudioError cdg(std::string detail);
  [[nodiscard]] static AudioError pitch_tempo(std::string detail);
  // A failure of the zip archive reader, with the reader's own text.
  [[nodiscard]] static AudioError zip(std::string detail);

  [[nodiscard]] AudioErrorKind kind() const { return kind_; }
  // The payload text alone (the system's error text for Io).
  [[nodiscard]] const std::string& detail() const { return detail_; }
  // The operating-system error behind an Io error; empty for every other error.
  [[nodiscard]] std::error_code code() const { return code_; }

  // Display form: "I/O error: {}", "Playback error: {}", "CDG error: {}",
  // "Pitch/tempo error: {}" or "ZIP error: {}".
  [[nodiscard]] std::string message() const;
  // Debug form: the kind's name and the quoted payload, e.g. Playback("No current file to seek").
  [[nodiscard]] std::string debug_string() const;

  friend bool operator==(const AudioError&, const AudioError&) = default;

private:
  AudioError(AudioErrorKind kind, std::string detail, std::error_code code = {})
      : kind_(kind), detail_(std::move(detail)), code_(code) {}

  AudioErrorKind kind_;
  std::string detail_;
  std::error_code code_;
};

// The kind's name as written in code: "Io", "Playback", "Cdg", "PitchTempo", "Zip".
[[nodiscard]] std::string_view kind_name(AudioErrorKind kind);

} // namespace corvella::audio
