#include "corvella/host/platform/catalog_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>

namespace corvella::host {

CatalogLock CatalogLock::take(const std::filesystem::path& lock_file) {
  support::UniqueFd fd(::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644));
  if (!fd.valid()) {
    // A file made by another user, or in a folder this one cannot write, still locks when read.
    fd.reset(::open(lock_file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  }
  if (!fd.valid()) {
    return {support::UniqueFd(), Claim::Unavailable};
  }
  int locked = 0;
  do {
    locked = ::flock(fd.get(), LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked == 0) {
    return {std::move(fd), Claim::Held};
  }
  return {support::UniqueFd(), errno == EWOULDBLOCK ? Claim::HeldElsewhere : Claim::Unavailable};
}

} // namespace corvella::host
