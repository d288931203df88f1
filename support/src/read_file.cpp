#include "corvella/support/read_file.h"

#include "corvella/support/unique_fd.h"

#include <cerrno>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvella::support {
namespace {

constexpr std::size_t kReadChunk = 64 * 1024;

FileReadError last_error(FileReadError::Step step, const std::filesystem::path& path) {
  return {step, path, std::error_code(errno, std::generic_category())};
}

} // namespace

std::string FileReadError::message() const {
  return fmt::format("cannot {} {}: {}", step == Step::Open ? "open" : "read", path.string(),
                     code.message());
}

std::expected<std::vector<std::uint8_t>, FileReadError>
read_whole_file(const std::filesystem::path& path) {
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) {
    return std::unexpected(last_error(FileReadError::Step::Open, path));
  }
  std::vector<std::uint8_t> bytes;
  struct stat info {};
  if (::fstat(fd.get(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    // The size of a regular file is the file system's own, so reserving it is safe.
    bytes.reserve(static_cast<std::size_t>(info.st_size) + kReadChunk);
  }
  std::size_t used = 0;
  for (;;) {
    if (bytes.size() < used + kReadChunk) {
      bytes.resize(used + kReadChunk);
    }
    const ssize_t got = ::read(fd.get(), bytes.data() + used, kReadChunk);
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      return std::unexpected(last_error(FileReadError::Step::Read, path));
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

} // namespace corvella::support
