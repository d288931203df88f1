/*
 * Owns one file descriptor, where a negative value means none is held: reset closes the previous
 * one unless it is the same, and close reports errno on failure.
 */
#include "corvella/support/unique_fd.h"

#include <cerrno>
#include <unistd.h>

namespace corvella::support {

void UniqueFd::reset(int fd) {
  if (fd_ >= 0 && fd_ != fd) {
    ::close(fd_);
  }
  fd_ = fd;
}

int UniqueFd::close() {
  if (fd_ < 0) {
    return 0;
  }
  const int rc = ::close(std::exchange(fd_, -1));
  return rc == 0 ? 0 : errno;
}

} // namespace corvella::support
