/*
 * Reads a file or descriptor to its end into a byte vector. read_fd_to_end grows the buffer a
 * chunk at a time, retries on EINTR, and stops at end of file or just past max_bytes.
 * read_whole_file opens the path, hands the descriptor over, and turns failures into
 * FileReadError, giving the failing step and the errno code.
 */
#include "corvella/support/read_file.h"

#include "corvella/support/unique_fd.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvella::support {
namespace {

constexpr std::size_t kReadChunk = 64 * 1024;

FileReadError last_error(FileReadError::Step step, const std::filesystem::path& path) {
  // errno has to be read straight after the failing call, before anything else can change it.
  return {step, path, std::error_code(errno, std::generic_category())};
}

} // namespace

std::string FileReadError::message() const {
  return fmt::format("cannot {} {}: {}", step == Step::Open ? "open" : "read", path.string(),
                     code.message());
}

std::expected<std::vector<std::uint8_t>, FdReadError> read_fd_to_end(int fd, ReadFrom from,
                                                                     std::uint64_t max_bytes) {
  assert(fd >= 0);
  std::vector<std::uint8_t> bytes;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    // The size of a regular file is the file system's own, so reserving it is safe.
    const auto size = std::min(static_cast<std::uint64_t>(info.st_size), max_bytes);
    bytes.reserve(static_cast<std::size_t>(size) + kReadChunk);
  }
  std::size_t used = 0; // never more than `max_bytes` at the top of the loop
  for (;;) {
    // One byte beyond the limit is enough to know the file is too large.
    const std::uint64_t room = max_bytes - used;
    // Example: with max_bytes 10 and 8 bytes already read, room is 2 and want is 3, so an eleventh
    // byte, if there is one, shows the limit was passed.
    const std::size_t want = room >= kReadChunk ? kReadChunk : static_cast<std::size_t>(room) + 1;
    if (bytes.size() < used + want) {
      bytes.resize(used + want);
    }
    // Start reads at explicit offsets from the file's beginning with pread and leaves the
    // descriptor's position alone. Position reads on from wherever the descriptor stands.
    const ssize_t got = from == ReadFrom::Start
                            ? ::pread(fd, bytes.data() + used, want, static_cast<off_t>(used))
                            : ::read(fd, bytes.data() + used, want);
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      return std::unexpected(
          FdReadError{FdReadError::Kind::System, std::error_code(errno, std::generic_category())});
    }
    if (got == 0) {
      break;
    }
    used += static_cast<std::size_t>(got);
    if (used > max_bytes) {
      return std::unexpected(FdReadError{FdReadError::Kind::TooLarge, {}});
    }
  }
  // Cuts off the unused tail of the last chunk.
  bytes.resize(used);
  bytes.shrink_to_fit();
  return bytes;
}

std::expected<std::vector<std::uint8_t>, FileReadError>
read_whole_file(const std::filesystem::path& path) {
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) {
    return std::unexpected(last_error(FileReadError::Step::Open, path));
  }
  auto bytes = read_fd_to_end(fd.get(), ReadFrom::Position);
  if (!bytes) {
    assert(bytes.error().kind == FdReadError::Kind::System); // there is no limit
    return std::unexpected(FileReadError{FileReadError::Step::Read, path, bytes.error().code});
  }
  return std::move(*bytes);
}

} // namespace corvella::support
