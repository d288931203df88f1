#include "read_only_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvella::audio {
namespace {

AudioError last_os_error() {
  return AudioError::io(std::error_code(errno, std::generic_category()));
}

} // namespace

std::expected<ReadOnlyFile, AudioError> ReadOnlyFile::open(const std::filesystem::path& path) {
  support::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) {
    return std::unexpected(last_os_error());
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) {
    return std::unexpected(last_os_error());
  }
  const auto size = info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
  return ReadOnlyFile(std::move(fd), size);
}

std::expected<void, AudioError> ReadOnlyFile::read_exact_at(std::uint64_t offset,
                                                            std::span<std::uint8_t> out) const {
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t got =
        ::pread(fd_.get(), out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      return std::unexpected(last_os_error());
    }
    if (got == 0) {
      return std::unexpected(AudioError::io("failed to fill whole buffer"));
    }
    done += static_cast<std::size_t>(got);
  }
  return {};
}

} // namespace corvella::audio
