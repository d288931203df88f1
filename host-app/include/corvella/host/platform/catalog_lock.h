// CatalogLock: one running program's claim on the catalog in its folder, an exclusive advisory
// lock (flock) on a lock file beside the catalog. The lock is taken without waiting and held
// until the lock object goes or the process ends, however it ends, so a copy that died leaves
// nothing to clear. Another process that takes the same file sees it held, whichever user runs
// it, once it can open the file. Used on the main thread at start-up.
#pragma once

#include "corvella/support/unique_fd.h"

#include <filesystem>

namespace corvella::host {

class CatalogLock {
public:
  enum class Claim {
    Held,          // this process holds the lock
    HeldElsewhere, // another process holds it
    Unavailable,   // the file could neither be made nor opened (a folder that cannot be written)
  };

  // Takes the lock on `lock_file`, making the file (mode 0644 before the umask) when it is
  // missing; never waits.
  [[nodiscard]] static CatalogLock take(const std::filesystem::path& lock_file);

  [[nodiscard]] Claim claim() const { return claim_; }

private:
  CatalogLock(support::UniqueFd fd, Claim claim) : fd_(std::move(fd)), claim_(claim) {}

  support::UniqueFd fd_; // open while the lock is held
  Claim claim_;
};

} // namespace corvella::host
