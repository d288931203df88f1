/*
 * Checks CatalogLock::take, which opens or creates a lock file and reports through claim() whether
 * it got the lock, and through refusal() why a file was turned down. A held lock blocks other
 * takers, both in the same process and in a forked child, until the CatalogLock object is
 * destroyed. A parameterised suite then puts a link, a fifo, a folder or another user's file at
 * the lock's name. For each case it checks the claim and the refusal text, running as a second
 * user where the case asks for it. It also checks that no link target is ever created.
 */
#include "corvella/host/platform/catalog_lock.h"

#include "corvella/support/testing/temp_dir.h"
#include "corvella/support/testing/unprivileged.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace corvella::host::testing {
namespace {

namespace fs = std::filesystem;
using Claim = CatalogLock::Claim;

// Each expected refusal below begins with this base name, so the lock file is named by its last
// path component.
constexpr const char* kLockName = "karaoke_catalog.lock";

TEST(CatalogLock, OneHolderAtATimeUntilItLetsGo) {
  support::testing::TempDir dir;
  const std::filesystem::path file = dir.path() / "karaoke_catalog.lock";
  {
    const CatalogLock first = CatalogLock::take(file);
    EXPECT_EQ(first.claim(), Claim::Held);
    // A second take in the same process, while first is still alive, must not share the lock.
    EXPECT_EQ(CatalogLock::take(file).claim(), Claim::HeldElsewhere);
    // Another process sees it held as well.
    const pid_t child = fork();
    // In the child, _exit reports the result as the exit status and skips the test framework's and
    // static destructors, which belong to the parent.
    if (child == 0) {
      _exit(CatalogLock::take(file).claim() == Claim::HeldElsewhere ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // first was destroyed at the closing brace, which must release the lock; the file itself stays
  // behind as a regular file.
  EXPECT_EQ(CatalogLock::take(file).claim(), Claim::Held) << "let go with the lock object";
  EXPECT_TRUE(std::filesystem::is_regular_file(file));
}

TEST(CatalogLock, AFileThatCannotBeMadeIsNoClaim) {
  support::testing::TempDir dir;
  // take makes no missing parent folders, so a path under an absent folder yields Unavailable
  // rather than Refused.
  EXPECT_EQ(CatalogLock::take(dir.path() / "missing" / "karaoke_catalog.lock").claim(),
            Claim::Unavailable);
}

// Turns a claim into the text compared with Case::expected; Refused, and any value outside the
// listed ones, falls through to the final return.
std::string claim_name(Claim claim) {
  switch (claim) {
  case Claim::Held:
    return "Held";
  case Claim::HeldElsewhere:
    return "HeldElsewhere";
  case Claim::Unavailable:
    return "Unavailable";
  case Claim::Refused:
    break;
  }
  return "Refused";
}

// What stands at the lock file's name in a folder everyone may enter, made by the test's user;
// the lock is then taken by that user, or by another one (`by_another_user`, which needs root).
struct Case {
  std::string label;
  bool by_another_user;
  // Builds whatever should stand at the lock's name inside the given folder, before take runs.
  std::function<void(const fs::path& folder)> make;
  std::vector<std::string> expected; // the claim, then its refusal
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.label;
}

// The unnamed ofstream creates an empty file and closes it at the end of the statement, before the
// permissions are set.
void make_file(const fs::path& file, fs::perms perms) {
  std::ofstream{file};
  fs::permissions(file, perms);
}

const fs::perms kReadWriteByOwner = fs::perms::owner_read | fs::perms::owner_write;
const fs::perms kReadByAll = kReadWriteByOwner | fs::perms::group_read | fs::perms::others_read;

class CatalogLockFile : public ::testing::TestWithParam<Case> {};

TEST_P(CatalogLockFile, LocksOnlyARegularFileItCanOpen) {
  const Case& c = GetParam();
  if (c.by_another_user && geteuid() != 0) {
    GTEST_SKIP() << "needs root to make another user's files";
  }
  support::testing::OpenTempDir dir;
  c.make(dir.path());
  const auto take = [&] {
    const CatalogLock lock = CatalogLock::take(dir.path() / kLockName);
    return std::vector<std::string>{claim_name(lock.claim()), lock.refusal()};
  };
  // Cases for another user run take under run_unprivileged, whose result is empty when no such
  // user can be switched to; the other cases call take directly.
  const auto got = c.by_another_user ? support::testing::run_unprivileged(take) : take();
  if (!got) {
    GTEST_SKIP() << "cannot become an unprivileged user here";
  }
  EXPECT_EQ(*got, c.expected);
  // Taking a dangling link must never create the file it points at.
  EXPECT_FALSE(fs::exists(dir.path() / "elsewhere" / "target")) << "a link's target was made";
}

// The last three cases need root. An owner-only file is refused for the other user with the
// system's error text. A file all may read is Held with an empty refusal, so read access is enough
// to lock. With no file at all, the other user cannot make one and gets Unavailable. The labels
// become the test names.
INSTANTIATE_TEST_SUITE_P(
    WhatStandsThere, CatalogLockFile,
    ::testing::Values(
        Case{"LinkToNowhere",
             false,
             [](const fs::path& folder) {
               fs::create_directory(folder / "elsewhere");
               // The link points into a folder that exists, at a name that does not.
               fs::create_symlink(folder / "elsewhere" / "target", folder / kLockName);
             },
             {"Refused", "karaoke_catalog.lock is a symbolic link"}},
        Case{"LinkToAFile",
             false,
             [](const fs::path& folder) {
               // The target is a readable regular file, yet the link to it is still refused.
               make_file(folder / "real.lock", kReadByAll);
               fs::create_symlink(folder / "real.lock", folder / kLockName);
             },
             {"Refused", "karaoke_catalog.lock is a symbolic link"}},
        Case{"Fifo",
             false,
             [](const fs::path& folder) {
               // A fifo counts as not a regular file, just as a folder does.
               ASSERT_EQ(::mkfifo((folder / kLockName).c_str(), 0666), 0);
             },
             {"Refused", "karaoke_catalog.lock is not a regular file"}},
        Case{"Folder",
             false,
             [](const fs::path& folder) { fs::create_directory(folder / kLockName); },
             {"Refused", "karaoke_catalog.lock is not a regular file"}},
        Case{"AnotherUsersFileNoneMayRead",
             true,
             [](const fs::path& folder) { make_file(folder / kLockName, kReadWriteByOwner); },
             {"Refused", "karaoke_catalog.lock cannot be opened: Permission denied"}},
        Case{"AnotherUsersFileAllMayRead",
             true,
             [](const fs::path& folder) { make_file(folder / kLockName, kReadByAll); },
             {"Held", ""}},
        Case{"NoFileInAFolderThatCannotBeWritten",
             true,
             [](const fs::path&) {},
             {"Unavailable", ""}}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.label; });

} // namespace
} // namespace corvella::host::testing
