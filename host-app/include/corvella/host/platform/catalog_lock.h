// CatalogLock: one running program's claim on the catalog in its folder, an exclusive advisory
// lock (flock) on a lock file beside the catalog. The lock is taken without waiting and held
// until the lock object goes or the process ends, however it ends, so a copy that died leaves
// nothing to clear. Another process that takes the same file sees it held, whichever user runs
// it, once it can open the file. The file is opened without blocking and without following a
// link, and only a regular file locks: whatever else stands at its name (a link, a FIFO, a
// folder, a file this user may not open) refuses the claim, since a copy that went on beside it
// could not see another copy's lock. Used on the main thread at start-up.
#pragma once

#include "corvella/support/unique_fd.h"

#include <filesystem>
#include <string>

namespace corvella::host {

class CatalogLock {
public:
  enum class Claim {
    Held,          // this process holds the lock
    HeldElsewhere, // another process holds it
    Unavailable,   // no lock file, and none can be made (a folder that cannot be written)
    Refused,       // something stands at the lock file's name that cannot be locked
  };

  // Takes the lock on `lock_file`, making the file (mode 0644 before the umask) when it is
  // missing; never waits.
  [[nodiscard]] static CatalogLock take(const std::filesystem::path& lock_file);

  [[nodiscard]] Claim claim() const { return claim_; }
  // Why the claim is Refused, e.g. "karaoke_catalog.lock is a symbolic link"; empty otherwise.
  [[nodiscard]] const std::string& refusal() const { return refusal_; }

private:
  CatalogLock(support::UniqueFd fd, Claim claim, std::string refusal = {})
      : fd_(std::move(fd)), claim_(claim), refusal_(std::move(refusal)) {}

  support::UniqueFd fd_; // open while the lock is held
  Claim claim_;
  std::string refusal_;
};

} // namespace corvella::host
