/*
 * Saves and loads sessions as pretty-printed JSON. save_session serializes through session_to_json
 * and hands the text to write_file, which loops until every byte is written and then reports the
 * result of close. load_session reads the whole file and rejects text that is not valid UTF-8
 * before session_from_json parses and decodes it. Failures come back as RotationError: Io for
 * filesystem and encoding problems, Serialization for parse and decode errors.
 */
#include "corvella/rotation/session_file.h"

#include "corvella/support/json_codec.h"
#include "corvella/support/json_reader.h"
#include "corvella/support/json_writer.h"
#include "corvella/support/read_file.h"
#include "corvella/support/unique_fd.h"
#include "corvella/support/utf8.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvella::rotation {
namespace {

namespace json = support::json;

// Builds an Io error whose detail reads "<what> <path>: <strerror text>", for example "cannot
// create /x/s.json: Permission denied".
RotationError io_error(std::string_view what, const std::filesystem::path& path, int err) {
  return {RotationError::Kind::Io,
          std::string(what) + " " + path.string() + ": " + std::strerror(err)};
}

std::expected<void, RotationError> write_file(const std::filesystem::path& path,
                                              std::string_view bytes) {
  // Creates the file with mode 0644, as masked by the umask, or truncates an existing file before
  // writing.
  support::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!fd.valid()) {
    return std::unexpected(io_error("cannot create", path, errno));
  }
  // write may accept fewer bytes than asked, so the view is shortened by n and the rest is written
  // again. A call interrupted by a signal (EINTR) is retried with the same remaining bytes.
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd.get(), bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return std::unexpected(io_error("cannot write", path, errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  // close can report a deferred write error, so its result decides success rather than being
  // dropped by UniqueFd's destructor.
  if (const int err = fd.close(); err != 0) {
    return std::unexpected(io_error("cannot write", path, err));
  }
  return {};
}

std::expected<std::string, RotationError> read_file(const std::filesystem::path& path) {
  auto bytes = support::read_whole_file(path);
  if (!bytes) {
    return std::unexpected(RotationError{RotationError::Kind::Io, bytes.error().message()});
  }
  return std::string(bytes->begin(), bytes->end());
}

} // namespace

std::string RotationError::message() const {
  switch (kind) {
  case Kind::Serialization:
    return "Serialization/deserialization failed: " + detail;
  case Kind::Io:
    return "Filesystem I/O failed: " + detail;
  }
  // Reached only for a kind value outside the enumerators; the bare detail is returned then.
  return detail;
}

std::string session_to_json(const Session& session) {
  return json::to_json(session, json::Style::Pretty);
}

std::expected<Session, RotationError> session_from_json(std::string_view text) {
  // Parsing stops at kMaxDepth levels of nesting.
  auto parsed = json::parse(text, json::kMaxDepth);
  if (!parsed) {
    return std::unexpected(
        RotationError{RotationError::Kind::Serialization, parsed.error().message()});
  }
  // Parsing only checks JSON syntax; read_value then maps the tree onto Session and fails on
  // missing or mistyped fields.
  auto session = json::read_value<Session>(*parsed);
  if (!session) {
    return std::unexpected(
        RotationError{RotationError::Kind::Serialization, session.error().message()});
  }
  return std::move(*session);
}

std::expected<void, RotationError> save_session(const Session& session,
                                                const std::filesystem::path& path) {
  return write_file(path, session_to_json(session));
}

std::expected<Session, RotationError> load_session(const std::filesystem::path& path) {
  auto text = read_file(path);
  if (!text) {
    return std::unexpected(text.error());
  }
  // The encoding is checked before parsing, so a bad byte sequence is reported as Io with the
  // path, not as a Serialization error.
  if (!support::is_valid_utf8(*text)) {
    return std::unexpected(RotationError{RotationError::Kind::Io,
                                         path.string() + ": stream did not contain valid UTF-8"});
  }
  return session_from_json(*text);
}

} // namespace corvella::rotation
