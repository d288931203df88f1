/*
 * Tests uncatalogued, which returns those scanned entries the catalog does not hold, in their
 * given order and exactly as they were given. These are new paths, and known paths whose entry
 * differs in file size or in CDG pairing. Paths are compared relative to the saved library folder.
 * An error while reading that folder ends the call, and no transaction is left open.
 */
#include "corvella/catalog/uncatalogued.h"

#include "corvella/catalog/saved_folder.h"
#include "import_fixture.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace corvella::catalog {
namespace {

using testing::entry;
using testing::ImportTest;

std::vector<std::string> paths_of(const std::vector<SongEntry>& entries) {
  std::vector<std::string> out;
  for (const SongEntry& e : entries) {
    out.push_back(e.filepath);
  }
  return out;
}

TEST_F(ImportTest, UncataloguedKeepsTheNewAndTheChangedEntriesInTheirOrder) {
  SongEntry paired = entry("A", "One", "", "A - One.mp3");
  paired.cdg_path = "A - One.cdg";
  import({paired, entry("B", "Two", "", "B - Two.mp3"), entry("C", "Three", "", "C - Three.mp3")});
  SongEntry resized = entry("B", "Two", "", "B - Two.mp3");
  resized.file_size = 99;
  SongEntry unpaired = paired;
  unpaired.cdg_path.reset();
  const std::vector<SongEntry> listed = {entry("D", "New", "", "D - New.mp3"), resized, paired,
                                         entry("C", "Three", "", "C - Three.mp3"), unpaired};
  auto missing = uncatalogued(db_, listed, ScannedFolder{"/lib"}); // no folder saved
  ASSERT_TRUE(missing.has_value()) << missing.error().message();
  // C matches its catalog row and is left out. A appears only once: the paired entry matches its
  // row, and the unpaired one is returned.
  EXPECT_EQ(paths_of(*missing),
            (std::vector<std::string>{"D - New.mp3", "B - Two.mp3", "A - One.mp3"}));
  EXPECT_EQ(missing->at(1).file_size, 99);
  EXPECT_TRUE(db_.autocommit());
}

TEST_F(ImportTest, UncataloguedComparesThePathsForTheSavedFolderAndReturnsThemAsGiven) {
  import({entry("A", "One", "", "Sub/A - One.mp3")});
  ASSERT_TRUE(save_library_folder(db_, "/lib").has_value());
  auto missing = uncatalogued(
      db_, {entry("A", "One", "", "A - One.mp3"), entry("B", "Two", "", "B - Two.mp3")},
      ScannedFolder{"/lib/Sub"});
  ASSERT_TRUE(missing.has_value()) << missing.error().message();
  // With /lib saved and the scan at /lib/Sub, "A - One.mp3" lines up with the catalogued "Sub/A -
  // One.mp3". The result keeps the path as given, not the joined path.
  EXPECT_EQ(paths_of(*missing), std::vector<std::string>{"B - Two.mp3"});
}

TEST_F(ImportTest, UncataloguedEndsWithTheErrorOfReadingTheSavedFolder) {
  // A settings table without its value column makes reading the saved folder fail.
  exec("CREATE TABLE app_settings (key TEXT PRIMARY KEY)"); // no value to read
  auto missing = uncatalogued(db_, {entry("A", "One", "", "A - One.mp3")}, ScannedFolder{"/lib"});
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message(), "Database error: no such column: value");
  EXPECT_TRUE(db_.autocommit());
}

} // namespace
} // namespace corvella::catalog
