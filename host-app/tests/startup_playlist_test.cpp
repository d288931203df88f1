/*
 * Tests load_startup_playlist, which opens the catalog at a path and returns its saved break-track
 * playlist. On failure it falls back to an empty playlist and writes one line to standard error.
 * Each test gets its own folder from mkdtemp, and the destructor removes it with everything in it.
 */
#include "corvella/host/startup/startup_playlist.h"

#include "corvella/catalog/break_tracks.h"
#include "corvella/catalog/connection.h"
#include "corvella/catalog/schema.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace corvella::host {
namespace {

namespace fs = std::filesystem;

class StartupPlaylistTest : public testing::Test {
protected:
  StartupPlaylistTest() {
    std::string pattern = (fs::temp_directory_path() / "corvella-playlist-XXXXXX").string();
    // mkdtemp fills in the trailing XXXXXX in place, which is why it is given the string's
    // writable buffer.
    folder = mkdtemp(pattern.data());
  }
  ~StartupPlaylistTest() override { fs::remove_all(folder); }

  // The playlist and what went to standard error while it was read.
  std::pair<catalog::BreakTrackPlaylist, std::string> load(const fs::path& db_path) {
    // Capture covers only the load, so the returned text holds just what it wrote.
    testing::internal::CaptureStderr();
    auto playlist = load_startup_playlist(db_path.string());
    return {std::move(playlist), testing::internal::GetCapturedStderr()};
  }

  fs::path folder;
};

TEST_F(StartupPlaylistTest, MissingFileIsCreatedWithTheSchemaAndAnEmptyPlaylist) {
  const auto [playlist, messages] = load(folder / "karaoke_catalog.db");
  EXPECT_TRUE(playlist.tracks.empty());
  EXPECT_EQ(messages, "");
  EXPECT_TRUE(fs::exists(folder / "karaoke_catalog.db"));
}

// The saved cursor of 1 comes back as 0 with shuffle off: a loaded playlist always restarts at its
// first track.
TEST_F(StartupPlaylistTest, SavedPlaylistIsLoadedWithTheCursorAtTheStart) {
  const fs::path db_path = folder / "karaoke_catalog.db";
  {
    auto db = catalog::Connection::open(db_path.string());
    ASSERT_TRUE(db && catalog::init_database(*db));
    catalog::BreakTrackPlaylist saved;
    saved.add({"/music/a.mp3", "A", "One", "MP3"});
    saved.add({"/music/b.flac", "B", "Two", "FLAC"});
    saved.current_index = 1;
    ASSERT_TRUE(catalog::save_playlist(*db, saved));
  }
  const auto [playlist, messages] = load(db_path);
  ASSERT_EQ(playlist.tracks.size(), 2u);
  EXPECT_EQ(playlist.tracks[1].filepath, "/music/b.flac");
  EXPECT_EQ(playlist.current_index, 0u);
  EXPECT_FALSE(playlist.shuffled);
  EXPECT_EQ(messages, "");
}

// A path inside a missing folder and a plain text file each give an empty playlist and a message
// ending in a single newline.
TEST_F(StartupPlaylistTest, FailuresAreOneLineAndAnEmptyPlaylist) {
  std::ofstream(folder / "not_a_db.db") << "this is not a database, just some text to read";
  const std::pair<fs::path, std::string> cases[] = {
      {folder / "missing" / "karaoke_catalog.db",
       "Failed to load persisted break track playlist: unable to open database file\n"},
      {folder / "not_a_db.db",
       "Failed to load persisted break track playlist: Database error: file is not a database\n"},
  };
  for (const auto& [db_path, expected] : cases) {
    const auto [playlist, messages] = load(db_path);
    EXPECT_TRUE(playlist.tracks.empty());
    EXPECT_EQ(messages, expected) << db_path;
  }
}

} // namespace
} // namespace corvella::host
