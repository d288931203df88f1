// The session file: the whole show written as one pretty-printed JSON document, and read back.
//
// `save_session` writes the session in memory first, then creates or empties the file and
// writes it in one pass (no temporary file). `load_session` reads the whole file, requires UTF-8,
// and parses exactly one session value nested at most 127 levels deep. Records are taken as
// stored: nothing is compared across records, so a loaded session may hold indexes, positions or
// a play pointer that disagree with its slots; the engine's operations tolerate that.
// Neither operation touches a session in memory. Safe from any thread for distinct paths.
#pragma once

#include "corvella/rotation/models/session.h"
#include "corvella/support/message_format.h"

#include <expected>
#include <filesystem>
#include <string>

namespace corvella::rotation {

// A failure of the session file, with the underlying error's text.
struct RotationError {
  enum class Kind {
    Serialization, // the writer failed, or the text is not a valid session
    Io,            // the file could not be created, written, opened or read, or is not UTF-8
  };
  Kind kind;
  std::string detail;

  // "Serialization/deserialization failed: {}" or "Filesystem I/O failed: {}".
  [[nodiscard]] std::string message() const;

  friend bool operator==(const RotationError&, const RotationError&) = default;
};

// The session as the file holds it: pretty-printed, two spaces per level, no final newline.
[[nodiscard]] std::string session_to_json(const Session& session);
// Reads a session from a document's text; any bad input gives an error value.
[[nodiscard]] std::expected<Session, RotationError> session_from_json(std::string_view text);

[[nodiscard]] std::expected<void, RotationError> save_session(const Session& session,
                                                              const std::filesystem::path& path);
[[nodiscard]] std::expected<Session, RotationError> load_session(const std::filesystem::path& path);

} // namespace corvella::rotation
