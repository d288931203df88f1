#include "corvella/host/platform/catalog_lock.h"

#include "corvella/support/utf8.h"

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>

namespace corvella::host {

namespace {

enum class Refusal { SymbolicLink, NotRegularFile, CannotOpen };

std::string refusal_text(const std::filesystem::path& file, Refusal refusal, int error) {
  const std::string name = support::utf8_lossy(file.filename().native());
  switch (refusal) {
  case Refusal::SymbolicLink:
    return name + " is a symbolic link";
  case Refusal::NotRegularFile:
    return name + " is not a regular file";
  case Refusal::CannotOpen:
    break;
  }
  return name + " cannot be opened: " + std::generic_category().message(error);
}

// Opens `file` itself, never a link's target, and without waiting (for a FIFO's other end, say);
// the errno of a failure in `error`.
support::UniqueFd open_no_follow(const std::filesystem::path& file, int flags, int& error) {
  const int fd = ::open(file.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK, 0644);
  error = fd < 0 ? errno : 0;
  return support::UniqueFd(fd);
}

// Why `file`, which could not be opened (with errno `error`), refuses the claim; none when
// nothing is there, so that nothing could be made either.
std::optional<std::string> refusal_of_unopened(const std::filesystem::path& file, int error) {
  struct stat there {};
  if (::lstat(file.c_str(), &there) != 0) {
    return std::nullopt;
  }
  const Refusal refusal = S_ISLNK(there.st_mode)    ? Refusal::SymbolicLink
                          : !S_ISREG(there.st_mode) ? Refusal::NotRegularFile
                                                    : Refusal::CannotOpen;
  return refusal_text(file, refusal, error);
}

// Why the opened `file` refuses the claim; none when it is a regular file.
std::optional<std::string> refusal_of_opened(const std::filesystem::path& file, int fd) {
  struct stat opened {};
  if (::fstat(fd, &opened) != 0) {
    return refusal_text(file, Refusal::CannotOpen, errno);
  }
  if (!S_ISREG(opened.st_mode)) {
    return refusal_text(file, Refusal::NotRegularFile, 0);
  }
  return std::nullopt;
}

} // namespace

CatalogLock CatalogLock::take(const std::filesystem::path& lock_file) {
  int error = 0;
  support::UniqueFd fd = open_no_follow(lock_file, O_RDWR | O_CREAT, error);
  if (!fd.valid() && error != ELOOP) {
    // A file made by another user, or in a folder this one cannot write, still locks when read.
    fd = open_no_follow(lock_file, O_RDONLY, error);
  }
  std::optional<std::string> refusal =
      fd.valid() ? refusal_of_opened(lock_file, fd.get()) : refusal_of_unopened(lock_file, error);
  if (refusal) {
    return {support::UniqueFd(), Claim::Refused, std::move(*refusal)};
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
