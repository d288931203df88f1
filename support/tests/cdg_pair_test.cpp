/*
 * Tests how an audio file's CDG partner is found. cdg_partner_stem reduces a name to its stem when
 * the name ends in .cdg in any letter case, and CdgNames indexes CDG names by stem. find_cdg_pair
 * looks up the partner either by reading the folder itself or from a CdgNames listing made once by
 * list_cdg_names. The tests build real folders under a TempDir and check the preference order:
 * first the stem plus lower-case .cdg, otherwise the case-insensitive match with the smallest
 * name. They also check that both lookup paths agree, including for directories and dangling
 * links.
 */
#include "corvella/support/cdg_pair.h"

#include "corvella/support/testing/temp_dir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace corvella::support {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Creates an empty file at `path`, and its folders.
void touch(const fs::path& path) {
  fs::create_directories(path.parent_path());
  // Constructing the stream creates the empty file, and its destructor closes it at once.
  std::ofstream out(path, std::ios::binary);
}

TEST(CdgPartnerStem, IsTheNameWithoutItsCdgInAnyLetterCase) {
  // Each case pairs a name with its expected stem, or nullopt when .cdg is not the final suffix;
  // ".cdg" alone gives an empty stem, and a raw 0xFF byte in the stem is kept unchanged.
  const std::pair<std::string_view, std::optional<std::string_view>> cases[] = {
      {"Song.cdg", "Song"},       {"SONG.Cdg", "SONG"},       {".cdg", ""},
      {"Bad\xff.CDG", "Bad\xff"}, {"Song.mp3", std::nullopt}, {"Song.cdg.bak", std::nullopt},
      {"Songcdg", std::nullopt},  {"cdg", std::nullopt},
  };
  for (const auto& [name, stem] : cases) {
    EXPECT_EQ(cdg_partner_stem(name), stem) << name;
  }
}

TEST(FindCdgPair, PrefersTheExactLowerCaseName) {
  TempDir dir;
  touch(dir.path() / "Song.mp3");
  touch(dir.path() / "Song.cdg");
  touch(dir.path() / "Song.CDG");
  // Both case variants exist, yet the name made from the song's stem plus lower-case .cdg wins.
  EXPECT_EQ(find_cdg_pair(dir.path() / "Song.mp3"), dir.path() / "Song.cdg");
}

TEST(FindCdgPair, FindsThePartnerIgnoringCaseSmallestNameFirst) {
  TempDir dir;
  touch(dir.path() / "Song.mp3");
  touch(dir.path() / "song.Cdg");
  touch(dir.path() / "SONG.CDG");
  // With no exact Song.cdg, the other-case names are compared by bytes, and SONG.CDG comes before
  // song.Cdg because upper-case ASCII letters have lower values; the listed lookup gives the same
  // answer.
  EXPECT_EQ(find_cdg_pair(dir.path() / "Song.mp3"), dir.path() / "SONG.CDG");
  CdgNames known;
  known.add("song.Cdg");
  known.add("SONG.CDG");
  EXPECT_EQ(find_cdg_pair(dir.path() / "Song.mp3", known), dir.path() / "SONG.CDG");
}

TEST(CdgNames, FindsEachPartnerOfAStemSmallestFirstAndForgetsRemovedOnes) {
  CdgNames names;
  // The list repeats SONG.CDG and includes an mp3, so the checks below show that a duplicate is
  // returned once and non-CDG names are not returned.
  for (const char* name : {"song.Cdg", "SONG.CDG", "Song.mp3", "Other.cdg", "SONG.CDG",
                           "STRASSE.cdg", "Bad\xff.CDG"}) {
    names.add(name);
  }
  const auto partners = [&](std::string_view stem) {
    const auto found = names.partners_of(stem);
    return std::vector<std::string>(found.begin(), found.end());
  };
  EXPECT_EQ(partners("Song"), (std::vector<std::string>{"SONG.CDG", "song.Cdg"})) << "once each";
  // Stems match under case folding that maps ß to SS, so Straße finds STRASSE.cdg.
  EXPECT_EQ(partners("Straße"), (std::vector<std::string>{"STRASSE.cdg"}));
  EXPECT_EQ(partners("bad\xff"), (std::vector<std::string>{"Bad\xff.CDG"}));
  EXPECT_EQ(partners("Song2"), std::vector<std::string>{});
  names.remove("SONG.CDG");
  // Removing a name that was never added leaves the index as it was.
  names.remove("never.cdg");
  EXPECT_EQ(partners("song"), (std::vector<std::string>{"song.Cdg"}));
  names.remove("song.Cdg");
  EXPECT_EQ(partners("song"), std::vector<std::string>{});
}

// A listing once per folder answers every song in it as a listing per song does.
TEST(FindCdgPair, TheFolderListedOnceAnswersAsAListingPerSong) {
  TempDir dir;
  for (const char* name :
       {"A.MP3", "A.CDG", "b.mp3", "B.Cdg", "b.cdG", "C.mp3", "D.mp3", "d.cdg", "E.mp3"}) {
    touch(dir.path() / name);
  }
  // A directory named like a partner is skipped when it matches only without regard to case, in
  // both lookup paths.
  fs::create_directories(dir.path() / "E.CDG"); // not a regular file
  const CdgNames listed = list_cdg_names(dir.path());
  for (const char* song : {"A.MP3", "b.mp3", "C.mp3", "D.mp3", "E.mp3"}) {
    EXPECT_EQ(find_cdg_pair(dir.path() / song, listed), find_cdg_pair(dir.path() / song)) << song;
  }
  EXPECT_EQ(find_cdg_pair(dir.path() / "b.mp3", listed), dir.path() / "B.Cdg");
}

// The exact name passes as long as its metadata can be read, so a directory is accepted, while
// case-insensitive matches must be regular files; a dangling link fails because its target cannot
// be read.
TEST(FindCdgPair, TakesAnyExactEntryButOnlyRegularFilesIgnoringCase) {
  TempDir dir;
  touch(dir.path() / "A.mp3");
  fs::create_directories(dir.path() / "A.cdg"); // exact name: its metadata reads
  EXPECT_EQ(find_cdg_pair(dir.path() / "A.mp3"), dir.path() / "A.cdg");
  touch(dir.path() / "B.mp3");
  fs::create_directories(dir.path() / "B.CDG");
  EXPECT_EQ(find_cdg_pair(dir.path() / "B.mp3"), std::nullopt);
  touch(dir.path() / "C.mp3");
  fs::create_symlink(dir.path() / "nowhere", dir.path() / "C.cdg"); // dangling link
  EXPECT_EQ(find_cdg_pair(dir.path() / "C.mp3"), std::nullopt);
}

TEST(FindCdgPair, NoPartnerGivesNothing) {
  TempDir dir;
  touch(dir.path() / "Song.mp3");
  touch(dir.path() / "Other.cdg");
  EXPECT_EQ(find_cdg_pair(dir.path() / "Song.mp3"), std::nullopt);
  // A song in a folder that does not exist gives nullopt rather than an error.
  EXPECT_EQ(find_cdg_pair(dir.path() / "missing/Song.mp3"), std::nullopt);
}

TEST(FindCdgPair, PrefersTheExactNameThenTheSmallestOtherCase) {
  TempDir dir;
  dir.write("Song.mp3", "audio");
  dir.write("song.CDG", "b");
  dir.write("SONG.cdg", "a");
  // SONG.cdg sorts before song.CDG; once Song.cdg is written, the exact name takes precedence over
  // that order.
  EXPECT_EQ(find_cdg_pair(dir.path() / "Song.mp3"), dir.path() / "SONG.cdg");
  dir.write("Song.cdg", "exact");
  EXPECT_EQ(find_cdg_pair(dir.path() / "Song.mp3"), dir.path() / "Song.cdg");
}

} // namespace
} // namespace corvella::support
