#include "corvella/host/platform/catalog_lock.h"

#include "corvella/support/testing/temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace corvella::host::testing {
namespace {

using Claim = CatalogLock::Claim;

TEST(CatalogLock, OneHolderAtATimeUntilItLetsGo) {
  support::testing::TempDir dir;
  const std::filesystem::path file = dir.path() / "karaoke_catalog.lock";
  {
    const CatalogLock first = CatalogLock::take(file);
    EXPECT_EQ(first.claim(), Claim::Held);
    EXPECT_EQ(CatalogLock::take(file).claim(), Claim::HeldElsewhere);
    // Another process sees it held as well.
    const pid_t child = fork();
    if (child == 0) {
      _exit(CatalogLock::take(file).claim() == Claim::HeldElsewhere ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(CatalogLock::take(file).claim(), Claim::Held) << "let go with the lock object";
  EXPECT_TRUE(std::filesystem::is_regular_file(file));
}

TEST(CatalogLock, AFileThatCannotBeMadeIsNoClaim) {
  support::testing::TempDir dir;
  EXPECT_EQ(CatalogLock::take(dir.path() / "missing" / "karaoke_catalog.lock").claim(),
            Claim::Unavailable);
}

} // namespace
} // namespace corvella::host::testing
