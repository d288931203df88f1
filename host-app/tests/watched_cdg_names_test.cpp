/*
 * Tests WatchedCdgNames, which tracks the CDG files of library folders. A folder is listed once,
 * on its first query through for_song, and is then kept current by the arrived, removed and missed
 * calls. arrived also returns the songs that were imported without a partner and share the new
 * file's stem in any letter case, naming each song only once.
 */
#include "corvella/host/library/watched_cdg_names.h"

#include "corvella/support/testing/temp_dir.h"
#include "library_test_support.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace corvella::host::testing {
namespace {

namespace fs = std::filesystem;

// Returns the names the song's folder holds as partners of its stem, copied into a vector so that
// EXPECT_EQ can compare them.
std::vector<std::string> partners(WatchedCdgNames& names, const fs::path& song) {
  const auto found = names.for_song(song).partners_of(song.stem().string());
  return {found.begin(), found.end()};
}

TEST(WatchedCdgNames, ListsAFolderOnceThenFollowsWhatArrivesAndGoes) {
  support::testing::TempDir dir;
  const fs::path folder = dir.path() / "Pack";
  write_song_file(folder / "A.MP3");
  write_song_file(folder / "A.CDG");
  WatchedCdgNames names;
  EXPECT_EQ(partners(names, folder / "A.MP3"), std::vector<std::string>{"A.CDG"});
  // Written after the listing: known from the notifications, or found beside its song when it
  // has the song's stem and ".CDG".
  write_song_file(folder / "b.Cdg");
  // Nothing is found although b.Cdg is on disk, because the folder was already listed by the first
  // query and is not read again.
  EXPECT_EQ(partners(names, folder / "B.mp3"), std::vector<std::string>{}) << "listed once";
  // No imported song waits for b.Cdg, but the call still adds it to the folder's names, which is
  // how the next query finds it.
  EXPECT_TRUE(names.arrived(folder / "b.Cdg").empty());
  EXPECT_EQ(partners(names, folder / "B.mp3"), std::vector<std::string>{"b.Cdg"});
  write_song_file(folder / "D.CDG");
  EXPECT_EQ(partners(names, folder / "D.MP3"), std::vector<std::string>{"D.CDG"});
  fs::remove(folder / "b.Cdg");
  names.removed(folder / "b.Cdg");
  EXPECT_EQ(partners(names, folder / "B.mp3"), std::vector<std::string>{});
  // Missed changes: listed again when next needed.
  write_song_file(folder / "C.cdg");
  write_song_file(folder / "b.CDG");
  // missed is given the folder above Pack, and that is enough for Pack to be listed again on its
  // next query.
  names.missed(dir.path());
  EXPECT_EQ(partners(names, folder / "C.mp3"), std::vector<std::string>{"C.cdg"});
  EXPECT_EQ(partners(names, folder / "B.mp3"), std::vector<std::string>{"b.CDG"});
}

TEST(WatchedCdgNames, APartnerArrivingAfterItsSongNamesItOnce) {
  const fs::path folder = "/library/Pack";
  WatchedCdgNames names;
  // The second argument says whether the song already has a partner; only Song.MP3, imported
  // without one, is waited for.
  names.imported(folder / "Song.MP3", false);
  names.imported(folder / "Paired.mp3", true);
  names.imported(folder / "Gone.mp3", false);
  names.removed(folder / "Gone.mp3");
  EXPECT_TRUE(names.arrived(folder / "Other.cdg").empty());
  EXPECT_TRUE(names.arrived(folder / "Paired.cdg").empty());
  EXPECT_TRUE(names.arrived(folder / "Gone.CDG").empty());
  EXPECT_TRUE(names.arrived(fs::path("/library/Other") / "song.cdg").empty()) << "another folder";
  // The stems differ only in case (song and Song), and that still makes a match.
  EXPECT_EQ(names.arrived(folder / "song.cdg"), std::vector<fs::path>{folder / "Song.MP3"});
  EXPECT_TRUE(names.arrived(folder / "SONG.CDG").empty()) << "named once";
  // A song imported again with no partner is known again; a folder removed forgets its songs.
  names.imported(folder / "Song.MP3", false);
  // Removing the folder forgets Song.MP3 even though it was just imported again.
  names.removed(folder);
  EXPECT_TRUE(names.arrived(folder / "song.cdg").empty());
}

} // namespace
} // namespace corvella::host::testing
