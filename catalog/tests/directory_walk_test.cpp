/*
 * Tests walk_directory, which calls a visitor with a WalkEntry (a path and an EntryKind) for the
 * start and everything beneath it. walk() renders each entry as its kind plus its path relative to
 * the start, so order and membership can be checked as strings with position(). The cases fix that
 * the start comes first and that folders come before their contents, walked depth first. Symlinks
 * inside are reported but not followed, while a linked start is followed. A file start yields
 * itself, a missing start yields nothing, and an unreadable folder is listed but not entered.
 */
#include "corvella/catalog/directory_walk.h"
#include "scan_fixture.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace corvella::catalog {
namespace {

namespace fs = std::filesystem;
using testing::lock_folder;
using testing::OpenTempDir;
using testing::run_unprivileged;
using testing::TempDir;
using testing::touch;

// Short labels used in the walk strings; the final return covers a value outside the enumerators.
std::string kind_name(EntryKind kind) {
  switch (kind) {
  case EntryKind::Directory:
    return "dir";
  case EntryKind::RegularFile:
    return "file";
  case EntryKind::Symlink:
    return "link";
  case EntryKind::Other:
    return "other";
  }
  return "?";
}

// "kind relative-path" for every entry, in walk order.
std::vector<std::string> walk(const fs::path& start) {
  std::vector<std::string> out;
  walk_directory(start, [&](const WalkEntry& e) {
    out.push_back(kind_name(e.kind) + " " + e.path.lexically_relative(start).string());
  });
  return out;
}

// Returns -1 when the item is absent, so tests check presence with EXPECT_NE against -1.
std::ptrdiff_t position(const std::vector<std::string>& v, const std::string& item) {
  const auto it = std::find(v.begin(), v.end(), item);
  return it == v.end() ? -1 : it - v.begin();
}

TEST(DirectoryWalk, YieldsTheStartFirstAndEachFolderBeforeItsContents) {
  TempDir dir;
  touch(dir.path() / "a/b/c.txt");
  touch(dir.path() / "a/d.txt");
  touch(dir.path() / "e.txt");
  const std::vector<std::string> seen = walk(dir.path());
  // Six entries: the start, the folders a and a/b, and the files c.txt, d.txt and e.txt.
  ASSERT_EQ(seen.size(), 6u);
  EXPECT_EQ(seen[0], "dir .");
  EXPECT_LT(position(seen, "dir a"), position(seen, "dir a/b"));
  EXPECT_LT(position(seen, "dir a"), position(seen, "file a/d.txt"));
  // c.txt coming directly after a/b shows that a folder's contents are yielded before the walk
  // moves on to a sibling.
  EXPECT_EQ(position(seen, "file a/b/c.txt"), position(seen, "dir a/b") + 1); // depth first
  EXPECT_GE(position(seen, "file e.txt"), 1);
}

TEST(DirectoryWalk, YieldsLinksWithoutFollowingThem) {
  TempDir dir;
  touch(dir.path() / "real/inside.txt");
  fs::create_directory_symlink(dir.path() / "real", dir.path() / "linked");
  fs::create_symlink(dir.path() / "real/inside.txt", dir.path() / "file-link");
  const std::vector<std::string> seen = walk(dir.path());
  EXPECT_NE(position(seen, "link linked"), -1);
  EXPECT_NE(position(seen, "link file-link"), -1);
  EXPECT_EQ(position(seen, "file linked/inside.txt"), -1);
  // Five entries: the start, real, real/inside.txt and the two links; nothing under linked is
  // visited.
  EXPECT_EQ(seen.size(), 5u);
}

TEST(DirectoryWalk, FollowsTheStartWhenItIsALink) {
  TempDir dir;
  touch(dir.path() / "real/inside.txt");
  fs::create_directory_symlink(dir.path() / "real", dir.path() / "start");
  // A start that is a link to a folder is followed and reported as a directory at ".".
  EXPECT_EQ(walk(dir.path() / "start"), (std::vector<std::string>{"dir .", "file inside.txt"}));
}

TEST(DirectoryWalk, StartThatIsAFileOrMissing) {
  TempDir dir;
  touch(dir.path() / "one.txt");
  EXPECT_EQ(walk(dir.path() / "one.txt"), (std::vector<std::string>{"file ."}));
  EXPECT_TRUE(walk(dir.path() / "missing").empty());
}

TEST(DirectoryWalk, SkipsAnUnreadableFolderAndGoesOnWithItsSiblings) {
  OpenTempDir dir;
  touch(dir.path() / "locked/secret.txt");
  touch(dir.path() / "locked/deeper/more.txt");
  for (int i = 0; i < 8; ++i) {
    touch(dir.path() / ("sib" + std::to_string(i)) / "f.txt");
  }
  lock_folder(dir.path() / "locked");
  // The lock only takes effect for an unprivileged process; when privileges cannot be dropped the
  // test is skipped.
  auto seen = run_unprivileged([&] { return walk(dir.path()); });
  if (!seen) {
    GTEST_SKIP() << "cannot drop privileges here";
  }
  EXPECT_NE(position(*seen, "dir locked"), -1); // listed by its parent, not entered
  EXPECT_EQ(position(*seen, "file locked/secret.txt"), -1);
  for (int i = 0; i < 8; ++i) {
    EXPECT_NE(position(*seen, "file sib" + std::to_string(i) + "/f.txt"), -1) << i;
  }
  // The start and the locked folder, plus eight sibling folders each holding one file: 1 + 1 + 16
  // = 18.
  EXPECT_EQ(seen->size(), 1u + 1u + 16u);
}

} // namespace
} // namespace corvella::catalog
