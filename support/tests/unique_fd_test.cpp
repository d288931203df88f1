/*
 * Tests that UniqueFd closes its descriptor once, whether it is destroyed, moved onto or closed by
 * hand, and how close reports errors. is_open checks a raw descriptor with fcntl.
 */
#include "corvella/support/unique_fd.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <utility>

namespace corvella::support {
namespace {

// F_GETFD returns -1 for a descriptor that is not open, and it changes nothing on one that is.
bool is_open(int fd) {
  return ::fcntl(fd, F_GETFD) != -1;
}

TEST(UniqueFd, ClosesWhatItHoldsOnceWhenDestroyedResetOrMovedOnto) {
  const int a = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  const int b = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  {
    UniqueFd first(a);
    UniqueFd moved(std::move(first));
    // The move leaves the source empty, so its destructor will not close a again.
    EXPECT_FALSE(first.valid());
    EXPECT_EQ(moved.get(), a);
    // Move-assigning closes the descriptor held before (a) and takes over b.
    moved = UniqueFd(b);
    EXPECT_FALSE(is_open(a));
    EXPECT_TRUE(is_open(b));
  }
  EXPECT_FALSE(is_open(b));
}

TEST(UniqueFd, CloseReportsTheErrorAndLeavesNothingHeld) {
  UniqueFd fd(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  const int raw = fd.get();
  EXPECT_EQ(fd.close(), 0);
  EXPECT_FALSE(fd.valid());
  EXPECT_FALSE(is_open(raw));
  EXPECT_EQ(fd.close(), 0); // nothing held: nothing to close
  UniqueFd stale(raw);      // already closed behind its back
  // close returns the errno value, here EBADF because the number was already closed. It returns 0
  // on success or when nothing is held.
  EXPECT_EQ(stale.close(), EBADF);
}

} // namespace
} // namespace corvella::support
