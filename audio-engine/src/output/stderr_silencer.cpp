/*
 * Points standard error at /dev/null from construction to destruction, keeping a duplicate of the
 * original descriptor to restore.
 */
#include "stderr_silencer.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace corvella::audio::output::detail {

StderrSilencer::StderrSilencer() {
  std::fflush(stderr);
  const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null_fd < 0) {
    return;
  }
  saved_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
  if (saved_ >= 0) {
    ::dup2(null_fd, STDERR_FILENO);
  }
  ::close(null_fd);
}

StderrSilencer::~StderrSilencer() {
  // Nothing was redirected when no duplicate was made.
  if (saved_ < 0) {
    return;
  }
  std::fflush(stderr);
  ::dup2(saved_, STDERR_FILENO);
  ::close(saved_);
}

} // namespace corvella::audio::output::detail
