/*
 * Checks how the catalog keeps one library folder in its app_settings table and how an import
 * writes stored paths against it. saved_folder reads the folder back and gives nothing while the
 * table or its library_path row is absent. save_library_folder replaces that row, and
 * ensure_settings_table creates the table but keeps any rows already there. insert_songs_batch is
 * given the ScannedFolder its entries were scanned in and rewrites each entry's path for whichever
 * folder is saved. Its WhenNoneSaved choice decides whether a catalog with no saved folder takes
 * the scanned folder as its own.
 */
#include "corvella/catalog/saved_folder.h"

#include "corvella/catalog/path_rebase.h"
#include "import_fixture.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace corvella::catalog::testing {
namespace {

namespace fs = std::filesystem;

TEST_F(ImportTest, TheSavedFolderIsNoneUntilSavedThenTheLastOneSaved) {
  EXPECT_EQ(saved_folder(db_), std::optional<fs::path>()) << "no table yet";
  ASSERT_TRUE(ensure_settings_table(db_).has_value());
  EXPECT_EQ(saved_folder(db_), std::optional<fs::path>()) << "no row yet";
  ASSERT_TRUE(save_library_folder(db_, "/music/first").has_value());
  ASSERT_TRUE(save_library_folder(db_, "/music/karaoke").has_value());
  EXPECT_EQ(saved_folder(db_), std::optional<fs::path>("/music/karaoke"));
  // The second save replaced the first: the table holds a single row, keyed library_path.
  EXPECT_EQ(text("SELECT key || '=' || value FROM app_settings"), "library_path=/music/karaoke");
}

// A catalog whose settings table and folder the host wrote before reads as it was written.
TEST_F(ImportTest, AFolderSavedInTheSettingsTableReadsAsWritten) {
  exec("CREATE TABLE app_settings (key TEXT PRIMARY KEY, value TEXT NOT NULL);"
       "INSERT INTO app_settings VALUES ('library_path', '/music/old karaoke');"
       "INSERT INTO app_settings VALUES ('other', 'kept');");
  EXPECT_EQ(saved_folder(db_), std::optional<fs::path>("/music/old karaoke"));
  ASSERT_TRUE(ensure_settings_table(db_).has_value());
  EXPECT_EQ(text("SELECT group_concat(key || '=' || value, ', ') FROM app_settings"),
            "library_path=/music/old karaoke, other=kept");
}

// An import is told the folder its entries were scanned in, and writes their paths for the
// folder saved at each of its transactions.
TEST_F(ImportTest, AnImportWritesItsPathsForTheSavedFolder) {
  const fs::path lib = dir_.path() / "lib";
  struct Case {
    const char* what;
    std::optional<fs::path> saved; // before the import
    WhenNoneSaved when_none;
    std::string written; // the stored path of "sub/a.mp3", scanned in lib/sub
    std::optional<fs::path> saved_after;
  };
  const Case cases[] = {
      {"none saved, a scan's import", std::nullopt, WhenNoneSaved::SaveScanned, "a.mp3",
       lib / "sub"},
      {"none saved, the watcher's import", std::nullopt, WhenNoneSaved::WriteAsScanned, "a.mp3",
       std::nullopt},
      {"the scanned folder saved", lib / "sub", WhenNoneSaved::WriteAsScanned, "a.mp3",
       lib / "sub"},
      {"its parent saved", lib, WhenNoneSaved::SaveScanned, "sub/a.mp3", lib},
      {"another folder saved", dir_.path() / "other", WhenNoneSaved::SaveScanned,
       (lib / "sub/a.mp3").string(), dir_.path() / "other"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts with no settings table, so no folder is saved, and with no songs, so the
    // one filepath read below belongs to this case.
    exec("DROP TABLE IF EXISTS app_settings; DELETE FROM songs;");
    if (c.saved) {
      ASSERT_TRUE(save_library_folder(db_, *c.saved).has_value());
    }
    std::vector<SongEntry> entries = {entry("A", "One", "", "a.mp3")};
    // Trace of the last case: the saved folder is dir/other, which holds neither lib nor lib/sub,
    // so a.mp3 scanned in lib/sub is written as its full path, lib/sub/a.mp3.
    auto imported = insert_songs_batch(db_, entries, ScannedFolder{lib / "sub", c.when_none});
    ASSERT_TRUE(imported.has_value()) << imported.error().message();
    EXPECT_EQ(text("SELECT filepath FROM songs"), c.written);
    EXPECT_EQ(entries[0].filepath, c.written) << "the entry is left with its path as written";
    EXPECT_EQ(saved_folder(db_), c.saved_after);
  }
}

} // namespace
} // namespace corvella::catalog::testing
