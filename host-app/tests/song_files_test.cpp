/*
 * Tests resolve_song_filepath, which turns a request's file path and an optional library root into
 * an existing absolute path or an error text. Also tests the library-root lookup, which prefers
 * the watcher's folder over the one saved in the catalog's app_settings table. SongFilesTest
 * builds lib/Artist/song.zip in a temporary folder. LibraryRootTest writes settings through its
 * own catalog connection to the database path that the host state uses.
 */
#include "corvella/catalog/schema.h"
#include "corvella/catalog/statement.h"
#include "corvella/host/library/app_settings.h"
#include "corvella/host/library/catalog_connection.h"
#include "corvella/host/library/song_files.h"
#include "host_fixture.h"

#include <fstream>

namespace corvella::host::testing {
namespace {

namespace fs = std::filesystem;

// Expected text for a relative path with no root; the path is echoed exactly as sent.
std::string relative_message(std::string_view sent) {
  return "Song file path is relative (" + std::string(sent) +
         ") but no karaoke library folder is selected. Browse/scan the library folder again.";
}

// Expected text for a missing file; it echoes the joined path, not the path as sent.
std::string not_found_message(std::string_view resolved) {
  return "Song file not found: " + std::string(resolved) +
         ". Browse/scan the exact karaoke library folder that contains this file.";
}

class SongFilesTest : public ::testing::Test {
protected:
  SongFilesTest() {
    fs::create_directories(temp_.path() / "lib" / "Artist");
    std::ofstream(temp_.path() / "lib" / "Artist" / "song.zip") << "zip";
  }
  fs::path lib() const { return temp_.path() / "lib"; }

  TempFolder temp_;
};

// An absolute path comes back unchanged even when a root is given, and a relative one is joined to
// the root. The existence check accepts a folder as well as a file.
TEST_F(SongFilesTest, ResolvesAbsoluteAndJoinedPathsThatExist) {
  const std::string song = (lib() / "Artist" / "song.zip").string();
  struct Case {
    std::string filepath;
    std::optional<fs::path> root;
    std::string resolved;
  };
  const Case cases[] = {
      {song, std::nullopt, song},
      {song, temp_.path() / "elsewhere", song},
      {"Artist/song.zip", lib(), song},
      {"Artist", lib(), (lib() / "Artist").string()}, // a folder will do
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resolve_song_filepath(c.filepath, c.root), c.resolved) << c.filepath;
  }
}

// An empty path with no root counts as relative. The 20-character string keeps its "\0.txt" tail,
// so it is not cut at the NUL into the existing song.zip and is reported missing.
TEST_F(SongFilesTest, RefusesWithTheTwoMessages) {
  struct Case {
    std::string filepath;
    std::optional<fs::path> root;
    std::string error;
  };
  const std::string missing = (lib() / "Artist" / "other.zip").string();
  const Case cases[] = {
      {"Artist/song.zip", std::nullopt, relative_message("Artist/song.zip")},
      {"", std::nullopt, relative_message("")},
      {"Artist/other.zip", lib(), not_found_message(missing)},
      {missing, lib(), not_found_message(missing)},
      {std::string("Artist/song.zip\0.txt", 20), lib(),
       not_found_message((lib() / std::string("Artist/song.zip\0.txt", 20)).string())},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resolve_song_filepath(c.filepath, c.root), std::unexpected(c.error)) << c.filepath;
  }
}

// The working directory is restored straight after the call, before any assertion can return
// early, so later tests run in the usual directory. The root "lib" is made absolute against the
// temporary folder.
TEST_F(SongFilesTest, RelativeRootIsMadeAbsoluteBeforeJoining) {
  const fs::path before = fs::current_path();
  fs::current_path(temp_.path());
  const auto resolved = resolve_song_filepath("Artist/song.zip", fs::path("lib"));
  fs::current_path(before);
  ASSERT_TRUE(resolved.has_value()) << resolved.error();
  EXPECT_EQ(*resolved, (lib() / "Artist" / "song.zip").string());
  EXPECT_TRUE(fs::path(*resolved).is_absolute());
}

TEST_F(SongFilesTest, InvalidUtf8InTheResolvedPathBecomesReplacementCharacters) {
  // A lone \xE9 byte is not valid UTF-8, and the returned text carries the replacement character
  // U+FFFD in its place.
  const std::string name = "caf\xE9.mp3";
  std::ofstream(lib() / name) << "mp3";
  EXPECT_EQ(resolve_song_filepath(name, lib()), (lib() / "caf\xEF\xBF\xBD.mp3").string());
}

class LibraryRootTest : public HostFixture {
protected:
  fs::path db_path() { return state_->db.lock()->db_path; }
  // init_database runs before the save, so the settings table exists even when the host has not
  // created it yet.
  void save_folder(const fs::path& folder) {
    auto db = open_catalog_connection(db_path());
    ASSERT_TRUE(db.has_value());
    ASSERT_TRUE(catalog::init_database(*db).has_value());
    ASSERT_TRUE(save_library_path_to_conn(*db, folder).has_value());
  }
  std::optional<fs::path> root() {
    return current_library_root(state_->library_watcher, state_->db);
  }
};

// The folder set on the watcher is returned even though a different one is saved.
TEST_F(LibraryRootTest, WatcherFolderWinsOverTheSavedOne) {
  save_folder("/saved/folder");
  set_library_folder(fs::path("/watched"));
  EXPECT_EQ(root(), fs::path("/watched"));
}

// With nothing saved the lookup gives nullopt, yet it creates the catalog file. The saved folder
// is read again on every lookup and is never copied into the watcher.
TEST_F(LibraryRootTest, SavedFolderIsReadAfreshWhenTheWatcherHasNone) {
  EXPECT_EQ(root(), std::nullopt);
  EXPECT_TRUE(fs::exists(db_path())) << "the lookup creates the catalog";
  save_folder("/saved/one");
  EXPECT_EQ(root(), fs::path("/saved/one"));
  save_folder("/saved/two");
  EXPECT_EQ(root(), fs::path("/saved/two"));
  EXPECT_EQ(state_->library_watcher.lock()->library_path, std::nullopt) << "not copied over";
}

// A second save replaces the row instead of adding one. An empty path is stored and read back as
// an empty path, not as nullopt.
TEST_F(LibraryRootTest, SavingTwiceKeepsOneRowWithTheSecondValue) {
  save_folder("/a");
  save_folder("");
  auto db = open_catalog_connection(db_path());
  ASSERT_TRUE(db.has_value());
  auto count = catalog::Statement::prepare(*db, "SELECT COUNT(*) FROM app_settings");
  ASSERT_TRUE(count.has_value());
  ASSERT_TRUE(count->step().value_or(false));
  EXPECT_EQ(count->int64_at(0), 1);
  EXPECT_EQ(load_persisted_library_path(db_path()), fs::path(""));
}

// A path under folders that do not exist, and a file of 4096 'x' bytes, both give nullopt rather
// than an error.
TEST_F(LibraryRootTest, UnreadableCatalogGivesNoFolder) {
  EXPECT_EQ(load_persisted_library_path(temp_.path() / "no" / "such" / "dir" / "x.db"),
            std::nullopt);
  const fs::path not_a_db = make_file("garbage.db");
  std::ofstream(not_a_db) << std::string(4096, 'x');
  EXPECT_EQ(load_persisted_library_path(not_a_db), std::nullopt);
}

} // namespace
} // namespace corvella::host::testing
