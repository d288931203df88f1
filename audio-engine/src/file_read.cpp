#include "file_read.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvella::audio {
namespace {

constexpr std::size_t kReadChunk = 64 * 1024;

AudioError last_os_error() {
  return AudioError::io(std::error_code(errno, std::generic_category()));
}

// Closes the descriptor when the read ends, whichever way.
class FdCloser {
public:
  explicit FdCloser(int fd) : fd_(fd) {}
  FdCloser(const FdCloser&) = delete;
  FdCloser& operator=(const FdCloser&) = delete;
  ~FdCloser() { ::close(fd_); }

private:
  int fd_;
};

} // namespace

std::expected<std::vector<std::uint8_t>, AudioError>
read_whole_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return std::unexpected(last_os_error());
  }
  FdCloser closer(fd);
  std::vector<std::uint8_t> bytes;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    // The size of a regular file is the file system's own, so reserving it is safe.
    bytes.reserve(static_cast<std::size_t>(info.st_size) + kReadChunk);
  }
  std::size_t used = 0;
  for (;;) {
    if (bytes.size() < used + kReadChunk) {
      bytes.resize(used + kReadChunk);
    }
    const ssize_t got = ::read(fd, bytes.data() + used, kReadChunk);
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      return std::unexpected(last_os_error());
    }
    if (got == 0) {
      break;
    }
    used += static_cast<std::size_t>(got);
  }
  bytes.resize(used);
  bytes.shrink_to_fit();
  return bytes;
}

} // namespace corvella::audio
