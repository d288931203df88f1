/*
 * Tests scan_break_tracks, which walks a folder for music files and turns each one into a
 * SongEntry, and add_scanned_tracks, which moves those entries into a BreakTrackPlaylist. It also
 * tests load_playlist and save_playlist, which keep the playlist in a break_tracks table through a
 * Connection. The store tests run on CatalogTest's db_. They check that a save replaces the whole
 * stored list in one transaction, and that the connection is back in autocommit after any failure.
 * They also check that a load returns rows in sort_order, with the cursor and shuffle flag reset.
 */
#include "corvella/catalog/break_tracks.h"

#include "scan_fixture.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace corvella::catalog {
namespace {

namespace fs = std::filesystem;
using testing::CatalogTest;
using testing::TempDir;
using testing::touch;

// Sorting by filepath makes the result independent of walk order. A failed scan is flagged by the
// EXPECT and gives an empty list, so callers can still check sizes.
std::vector<SongEntry> scan_sorted(const fs::path& folder) {
  auto entries = scan_break_tracks(folder);
  EXPECT_TRUE(entries.has_value());
  std::vector<SongEntry> out = entries ? *entries : std::vector<SongEntry>{};
  std::sort(out.begin(), out.end(),
            [](const SongEntry& a, const SongEntry& b) { return a.filepath < b.filepath; });
  return out;
}

TEST(ScanBreakTracks, SplitsTheStemAtItsLastSeparatorAsWritten) {
  struct Case {
    std::string name, artist, title;
  };
  // The stem is split at its last " - " only, so "A - B - C" gives the artist "A - B". With no " -
  // " the artist becomes "Unknown Artist". The separator is exactly space-dash-space: "A -  B"
  // keeps the extra space in the title, "A-B" is not split, and an empty artist before the
  // separator stays empty.
  const std::vector<Case> cases = {
      {"Artist - Title.mp3", "Artist", "Title"},
      {"A - B - C.mp3", "A - B", "C"},
      {"Intro.mp3", "Unknown Artist", "Intro"},
      {" - Song.mp3", "", "Song"},
      {"A -  B.mp3", "A", " B"},
      {"A-B.mp3", "Unknown Artist", "A-B"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    // A four-byte file, so file_size can be checked against a known length.
    touch(dir.path() / c.name, 4);
    const std::vector<SongEntry> entries = scan_sorted(dir.path());
    ASSERT_EQ(entries.size(), 1u) << c.name;
    EXPECT_EQ(entries[0].artist, c.artist) << c.name;
    EXPECT_EQ(entries[0].title, c.title) << c.name;
    EXPECT_EQ(entries[0].filename, c.name);
    EXPECT_EQ(entries[0].filepath, (dir.path() / c.name).string());
    EXPECT_EQ(entries[0].format, "MP3");
    EXPECT_EQ(entries[0].file_size, 4);
    // Break tracks carry no manufacturer code and no CDG companion.
    EXPECT_EQ(entries[0].manufacturer_code, "");
    EXPECT_EQ(entries[0].cdg_path, std::nullopt);
  }
}

TEST(ScanBreakTracks, ListsMusicFilesOnlyWithTheirExtensionUpperCased) {
  TempDir dir;
  touch(dir.path() / "Track.FLAC");
  touch(dir.path() / "sub/b.Ogg");
  touch(dir.path() / "sub/c.wav");
  touch(dir.path() / "sub/d.m4a");
  touch(dir.path() / "cover.jpg");
  touch(dir.path() / "notes");
  // A file named only ".mp3", a folder named "x.mp3" and a symlink named "link.flac" are all left
  // out, as are cover.jpg and the extensionless notes.
  touch(dir.path() / ".mp3");
  fs::create_directories(dir.path() / "x.mp3");
  fs::create_symlink(dir.path() / "Track.FLAC", dir.path() / "link.flac");
  const std::vector<SongEntry> entries = scan_sorted(dir.path());
  ASSERT_EQ(entries.size(), 4u);
  // Sorted by filepath, the uppercase "Track" comes before "sub/", which fixes the index of each
  // format.
  EXPECT_EQ(entries[0].filepath, (dir.path() / "Track.FLAC").string());
  EXPECT_EQ(entries[0].format, "FLAC");
  EXPECT_EQ(entries[1].format, "OGG");
  EXPECT_EQ(entries[2].format, "WAV");
  EXPECT_EQ(entries[3].format, "M4A");
}

TEST(ScanBreakTracks, AFileAsTheFolderAndAMissingFolder) {
  TempDir dir;
  touch(dir.path() / "One - Two.mp3");
  // A regular file given as the folder is scanned as one entry. A missing folder gives an empty
  // list, not an error, since scan_sorted's EXPECT requires a value.
  const std::vector<SongEntry> entries = scan_sorted(dir.path() / "One - Two.mp3");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].filepath, (dir.path() / "One - Two.mp3").string());
  EXPECT_TRUE(scan_sorted(dir.path() / "missing").empty());
}

TEST(ScanBreakTracks, AddingScannedTracksSkipsPathsAlreadyListed) {
  TempDir dir;
  touch(dir.path() / "A - 1.mp3");
  touch(dir.path() / "B - 2.mp3");
  const std::vector<SongEntry> entries = scan_sorted(dir.path());
  BreakTrackPlaylist playlist;
  // Returns the entries actually added; the second call adds none because each filepath is already
  // listed.
  EXPECT_EQ(add_scanned_tracks(playlist, entries).size(), 2u);
  EXPECT_EQ(add_scanned_tracks(playlist, entries).size(), 0u);
  ASSERT_EQ(playlist.tracks.size(), 2u);
  // The track takes its artist and title from the split stem and its format from the entry.
  EXPECT_EQ(playlist.tracks[0], (BreakTrack{entries[0].filepath, "A", "1", "MP3"}));
}

class PlaylistStoreTest : public CatalogTest {};

// Three distinct paths under /music, with artist and title tied to the letter, used as a known
// stored list.
BreakTrackPlaylist abc() {
  BreakTrackPlaylist p;
  for (std::string name : {"A", "B", "C"}) {
    p.tracks.push_back(BreakTrack{"/music/" + name + ".mp3", "Art " + name, name, "MP3"});
  }
  return p;
}

TEST_F(PlaylistStoreTest, EmptyTableLoadsAnEmptyPlaylist) {
  auto loaded = load_playlist(db_);
  ASSERT_TRUE(loaded.has_value()) << loaded.error().message();
  EXPECT_EQ(*loaded, BreakTrackPlaylist{});
}

TEST_F(PlaylistStoreTest, SaveThenLoadGivesTheTracksBackAtCursorZero) {
  BreakTrackPlaylist p = abc();
  p.current_index = 2;
  p.shuffled = true;
  ASSERT_TRUE(save_playlist(db_, p).has_value());
  auto loaded = load_playlist(db_);
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(loaded->tracks, p.tracks);
  // Only the tracks persist: the loaded cursor is 0 and shuffled is false, whatever was saved.
  EXPECT_EQ(loaded->current_index, 0u);
  EXPECT_FALSE(loaded->shuffled);

  // A second save replaces the stored list.
  p.move_track(2, 0);
  // Moving C to the front gives CAB, and removing index 2 leaves CA. The next save must replace
  // the table wholesale, so no stale B row remains.
  ASSERT_TRUE(p.remove(2).has_value());
  ASSERT_TRUE(save_playlist(db_, p).has_value());
  EXPECT_EQ(load_playlist(db_)->tracks, p.tracks);
}

TEST_F(PlaylistStoreTest, ARepeatedPathFailsAndKeepsTheStoredPlaylist) {
  ASSERT_TRUE(save_playlist(db_, abc()).has_value());
  BreakTrackPlaylist twice = abc();
  twice.tracks.push_back(twice.tracks[0]); // bypasses `add`, which would skip it
  auto saved = save_playlist(db_, twice);
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error().kind, CatalogError::Kind::Database);
  // The duplicate is refused by a UNIQUE constraint and reported as a Database error. The earlier
  // list survives, so the save's changes are rolled back together.
  EXPECT_NE(saved.error().message().find("UNIQUE"), std::string::npos) << saved.error().message();
  // The borrowed connection must not be left inside an open transaction.
  EXPECT_TRUE(db_.autocommit());
  EXPECT_EQ(load_playlist(db_)->tracks, abc().tracks);
}

// A COMMIT that fails while the transaction stays open (a deferred foreign-key violation) must
// not leave the borrowed connection inside the transaction.
TEST_F(PlaylistStoreTest, FailedCommitRollsBackAndLeavesAutocommit) {
  ASSERT_TRUE(save_playlist(db_, abc()).has_value());
  // The trigger fires only for the track titled D and inserts an orphan child row. The foreign key
  // is deferred, so the inserts succeed and the failure appears only at COMMIT.
  exec("PRAGMA foreign_keys = ON;"
       "CREATE TABLE parent (id INTEGER PRIMARY KEY);"
       "CREATE TABLE child (p INTEGER REFERENCES parent(id) DEFERRABLE INITIALLY DEFERRED);"
       "CREATE TRIGGER orphan AFTER INSERT ON break_tracks WHEN new.title = 'D' "
       "BEGIN INSERT INTO child VALUES (99); END;");
  BreakTrackPlaylist with_d = abc();
  with_d.tracks.push_back(BreakTrack{"/music/D.mp3", "Art D", "D", "MP3"});
  auto saved = save_playlist(db_, with_d);
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error().message(), "Database error: FOREIGN KEY constraint failed");
  EXPECT_TRUE(db_.autocommit());
  EXPECT_EQ(load_playlist(db_)->tracks, abc().tracks);
  // The connection takes the next save as usual.
  ASSERT_TRUE(save_playlist(db_, BreakTrackPlaylist{}).has_value());
  EXPECT_TRUE(load_playlist(db_)->tracks.empty());
}

TEST_F(PlaylistStoreTest, LoadSkipsRowsThatDoNotReadAndFollowsSortOrder) {
  // Row /bad has a blob artist rather than text, and the load skips it instead of failing. The
  // other rows are ordered by sort_order, 1 then 5.
  exec("INSERT INTO break_tracks (filepath, artist, title, format, sort_order) VALUES "
       "('/b', 'x', 'B', 'MP3', 5), ('/a', 'x', 'A', 'MP3', 1), "
       "('/bad', X'00', 'Bad', 'MP3', 2)");
  auto loaded = load_playlist(db_);
  ASSERT_TRUE(loaded.has_value());
  ASSERT_EQ(loaded->tracks.size(), 2u);
  EXPECT_EQ(loaded->tracks[0].filepath, "/a");
  EXPECT_EQ(loaded->tracks[1].filepath, "/b");
}

TEST_F(PlaylistStoreTest, FailuresAreDatabaseErrors) {
  // With the table gone, both load and save fail with SQLite's own text behind the Database
  // prefix, and save still leaves autocommit on.
  exec("DROP TABLE break_tracks");
  auto loaded = load_playlist(db_);
  ASSERT_FALSE(loaded.has_value());
  EXPECT_EQ(loaded.error().message(), "Database error: no such table: break_tracks");
  auto saved = save_playlist(db_, abc());
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error().message(), "Database error: no such table: break_tracks");
  EXPECT_TRUE(db_.autocommit());
}

} // namespace
} // namespace corvella::catalog
