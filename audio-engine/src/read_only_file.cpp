#include "read_only_file.h"

#include "corvella/support/read_file.h"

#include <cerrno>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvella::audio {
namespace {

AudioError last_os_error() {
  return AudioError::io(std::error_code(errno, std::generic_category()));
}

// One pread that retries when interrupted: the byte count, 0 at the end, or an Io error.
std::expected<std::size_t, AudioError> read_some_at(int fd, std::span<std::uint8_t> out,
                                                    std::uint64_t offset) {
  for (;;) {
    const ssize_t got = ::pread(fd, out.data(), out.size(), static_cast<off_t>(offset));
    if (got >= 0) {
      return static_cast<std::size_t>(got);
    }
    if (errno != EINTR) {
      return std::unexpected(last_os_error());
    }
  }
}

AudioError too_large(const std::filesystem::path& path) {
  return AudioError::playback(fmt::format("File larger than 1 GiB: {}", path.string()));
}

// Whether a file of this kind and size is kept: a regular file of at most kMaxReadSize bytes, or
// a directory.
std::expected<void, AudioError> check_kept(const struct stat& info,
                                           const std::filesystem::path& path) {
  if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
    return std::unexpected(
        AudioError::playback(fmt::format("Not a regular file: {}", path.string())));
  }
  if (S_ISREG(info.st_mode) && static_cast<std::uint64_t>(info.st_size) > kMaxReadSize) {
    return std::unexpected(too_large(path));
  }
  return {};
}

} // namespace

std::expected<ReadOnlyFile, AudioError> ReadOnlyFile::open(const std::filesystem::path& path) {
  // The kind and the size are looked at before the open, which itself fails for a socket and
  // may wait on a device; and again on what was opened, in case the name was taken meanwhile.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    return std::unexpected(last_os_error());
  }
  if (auto kept = check_kept(info, path); !kept) {
    return std::unexpected(std::move(kept.error()));
  }
  // O_NONBLOCK makes the open itself return at once for a FIFO without a writer; it changes
  // nothing for the regular files that are kept.
  support::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.valid()) {
    return std::unexpected(last_os_error());
  }
  if (::fstat(fd.get(), &info) != 0) {
    return std::unexpected(last_os_error());
  }
  if (auto kept = check_kept(info, path); !kept) {
    return std::unexpected(std::move(kept.error()));
  }
  const auto size = info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
  return ReadOnlyFile(std::move(fd), size, path);
}

std::expected<void, AudioError> ReadOnlyFile::read_exact_at(std::uint64_t offset,
                                                            std::span<std::uint8_t> out) const {
  std::size_t done = 0;
  while (done < out.size()) {
    auto got = read_some_at(fd_.get(), out.subspan(done), offset + done);
    if (!got) {
      return std::unexpected(std::move(got.error()));
    }
    if (*got == 0) {
      return std::unexpected(AudioError::io("failed to fill whole buffer"));
    }
    done += *got;
  }
  return {};
}

std::expected<std::vector<std::uint8_t>, AudioError> ReadOnlyFile::read_all() const {
  // The size seen at open is within the cap; a file that grew since is caught by the read.
  auto bytes = support::read_fd_to_end(fd_.get(), support::ReadFrom::Start, kMaxReadSize);
  if (!bytes) {
    if (bytes.error().kind == support::FdReadError::Kind::TooLarge) {
      return std::unexpected(too_large(path_));
    }
    return std::unexpected(AudioError::io(bytes.error().code));
  }
  return std::move(*bytes);
}

} // namespace corvella::audio
