/*
 * Checks which files in a library folder become SongEntry values, what each field reads from the
 * file name, how an .mp3 is paired with its .cdg, and how paths are written relative to the
 * folder. scan_library walks a whole folder, and scan_library_part walks one subfolder but writes
 * paths for the library. scan_single_file_in_root and scan_single_file each describe one file.
 * make_relative is the path rule beneath them: it compares whole components and writes forward
 * slashes. Files are made with touch in a TempDir, and the unreadable-folder case runs through
 * run_unprivileged so that permission bits hold.
 */
#include "corvella/catalog/scanner.h"

#include "corvella/catalog/directory_walk.h"
#include "scan_fixture.h"

#include <algorithm>
#include <filesystem>
#include <fmt/format.h>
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

std::vector<std::string> filepaths(const std::vector<SongEntry>& entries) {
  std::vector<std::string> out;
  for (const SongEntry& e : entries) {
    out.push_back(e.filepath);
  }
  return out;
}

// Records a failed scan without stopping the test and returns an empty list, so the test's own
// size and content checks report what is missing.
std::vector<SongEntry> scan(const fs::path& library, std::size_t threads = 0) {
  auto entries = scan_library(library, threads);
  EXPECT_TRUE(entries.has_value());
  return entries ? *entries : std::vector<SongEntry>{};
}

// Sorts a copy, for checks that must not depend on walk order.
std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// The file-name forms, each as a file in a library folder.
struct EntryCase {
  // Relative to the library folder, and also what filepath must equal after the scan.
  std::string path; // below the library folder
  std::string code, disc, track, artist, title, format;
};

// Lets gtest name a failing parameter by its path instead of printing the struct's raw bytes.
void PrintTo(const EntryCase& c, std::ostream* os) {
  *os << '"' << c.path << '"';
}

class ScannedNameTest : public ::testing::TestWithParam<EntryCase> {};

TEST_P(ScannedNameTest, DescribesTheFileFromItsName) {
  const EntryCase& c = GetParam();
  TempDir dir;
  const fs::path lib = dir.path() / "Lib";
  // Seven bytes, so file_size is checked against a known nonzero size.
  touch(lib / c.path, 7);
  const std::vector<SongEntry> entries = scan(lib);
  ASSERT_EQ(entries.size(), 1u);
  const SongEntry& e = entries[0];
  EXPECT_EQ(e.manufacturer_code, c.code);
  EXPECT_EQ(e.disk_number, c.disc);
  EXPECT_EQ(e.track_number, c.track);
  EXPECT_EQ(e.artist, c.artist);
  EXPECT_EQ(e.title, c.title);
  EXPECT_EQ(e.format, c.format);
  EXPECT_EQ(e.filepath, c.path);
  EXPECT_EQ(e.filename, fs::path(c.path).filename().string());
  EXPECT_EQ(e.file_size, 7);
  EXPECT_FALSE(e.cdg_path.has_value());
}

// Traces: SC8125-03 in front gives code SC, disc 8125, track 03; the lowercase sf012-07 in
// brackets at the end reads as SF; .zip counts as mp3g like .mp3; a name splits at its first " -
// ", so A - B - C has title B - C; with no " - " the whole stem is the title; ABCDE12-3 is read as
// the artist, not as a code; a second code stays in the title; only the last extension counts, in
// any letter case.
INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, ScannedNameTest,
    ::testing::Values(EntryCase{"Pop/SC8125-03 - Some Artist - Some Title.mp3", "SC", "8125", "03",
                                "Some Artist", "Some Title", "mp3g"},
                      EntryCase{"Some Artist - Some Title (sf012-07).zip", "SF", "012", "07",
                                "Some Artist", "Some Title", "mp3g"},
                      EntryCase{"Some Artist - Some Title [ZM12-1].mp3", "ZM", "12", "1",
                                "Some Artist", "Some Title", "mp3g"},
                      EntryCase{"SC8125-03Some Artist - Some Title.mp3", "SC", "8125", "03",
                                "Some Artist", "Some Title", "mp3g"},
                      EntryCase{"A - B - C.mp4", "", "", "", "A", "B - C", "mp4"},
                      EntryCase{"Just A Title.avi", "", "", "", "", "Just A Title", "avi"},
                      EntryCase{"ABCDE12-3 - X.mkv", "", "", "", "ABCDE12-3", "X", "mkv"},
                      EntryCase{"SC1-2 - A - B (ZM3-4).mp3", "SC", "1", "2", "A", "B (ZM3-4)",
                                "mp3g"},
                      EntryCase{"Deep/er/Song.MP3", "", "", "", "", "Song", "mp3g"},
                      EntryCase{"A - B.tar.Mkv", "", "", "", "A", "B.tar", "mkv"}));

TEST(ScanLibrary, LeavesOutOtherFilesDotNamesDirectoriesAndLinks) {
  TempDir dir;
  const fs::path lib = dir.path() / "Lib";
  touch(lib / "keep.mp3");
  touch(lib / ".mp3");
  touch(lib / "notes.txt");
  touch(lib / "noextension");
  touch(lib / "song.cdg");
  touch(lib / "other/inside.mp4");
  fs::create_directories(lib / "folder.mp3");
  fs::create_directory_symlink(lib / "other", lib / "linked");
  fs::create_symlink(lib / "keep.mp3", lib / "link.mp3");
  EXPECT_EQ(sorted(filepaths(scan(lib))),
            (std::vector<std::string>{"keep.mp3", "other/inside.mp4"}));
}

// 300 files over 7 folders; the scan's order must equal walk_directory's exactly, both with 8
// workers and with 1.
TEST(ScanLibrary, KeepsTheWalkOrderWithManyWorkers) {
  TempDir dir;
  const fs::path lib = dir.path() / "Lib";
  for (int i = 0; i < 300; ++i) {
    touch(lib / fmt::format("d{}", i % 7) / fmt::format("S{} - T.mp3", i));
  }
  std::vector<std::string> walked;
  walk_directory(lib, [&](const WalkEntry& e) {
    if (e.kind == EntryKind::RegularFile) {
      walked.push_back(make_relative(lib, e.path));
    }
  });
  EXPECT_EQ(walked.size(), 300u);
  EXPECT_EQ(filepaths(scan(lib, 8)), walked);
  EXPECT_EQ(filepaths(scan(lib, 1)), walked);
}

// The partner is a .cdg with the same stem in the same folder, matched in any letter case
// (Upper.mp3 gets UPPER.CDG). The .zip and .mp4 get none even when one exists, and .cdg files are
// never entries, so nine files give five.
TEST(ScanLibrary, PairsAnMp3WithItsCdgFile) {
  TempDir dir;
  const fs::path lib = dir.path() / "Lib";
  touch(lib / "Pop/X.mp3");
  touch(lib / "Pop/X.cdg");
  touch(lib / "Pop/Upper.mp3");
  touch(lib / "Pop/UPPER.CDG");
  touch(lib / "Pop/Alone.mp3");
  touch(lib / "Pop/Zipped.zip");
  touch(lib / "Pop/Zipped.cdg");
  touch(lib / "Pop/Video.mp4");
  touch(lib / "Pop/Video.cdg");
  std::vector<SongEntry> entries = scan(lib);
  std::sort(entries.begin(), entries.end(),
            [](const SongEntry& a, const SongEntry& b) { return a.filepath < b.filepath; });
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_EQ(entries[0].filepath, "Pop/Alone.mp3");
  EXPECT_EQ(entries[0].cdg_path, std::nullopt);
  EXPECT_EQ(entries[1].filepath, "Pop/Upper.mp3");
  EXPECT_EQ(entries[1].cdg_path, "Pop/UPPER.CDG");
  EXPECT_EQ(entries[2].filepath, "Pop/Video.mp4");
  EXPECT_EQ(entries[2].cdg_path, std::nullopt);
  EXPECT_EQ(entries[3].filepath, "Pop/X.mp3");
  EXPECT_EQ(entries[3].cdg_path, "Pop/X.cdg");
  EXPECT_EQ(entries[4].filepath, "Pop/Zipped.zip");
  EXPECT_EQ(entries[4].cdg_path, std::nullopt);
}

// A missing folder is a success with no entries, not an error.
TEST(ScanLibrary, MissingFolderGivesAnEmptyList) {
  TempDir dir;
  auto entries = scan_library(dir.path() / "nowhere");
  ASSERT_TRUE(entries.has_value());
  EXPECT_TRUE(entries->empty());
}

// An accepted file given as the folder is its own entry, with an empty filepath since it is the
// folder itself.
TEST(ScanLibrary, AcceptedFileAsTheFolderGivesOneEntryWithAnEmptyPath) {
  TempDir dir;
  touch(dir.path() / "SC1-2 - A - B.mp3", 3);
  touch(dir.path() / "SC1-2 - A - B.cdg");
  const std::vector<SongEntry> entries = scan(dir.path() / "SC1-2 - A - B.mp3");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].filepath, "");
  EXPECT_EQ(entries[0].filename, "SC1-2 - A - B.mp3");
  EXPECT_EQ(entries[0].artist, "A");
  EXPECT_EQ(entries[0].file_size, 3);
  // The partner lies outside the "folder", so its whole path is kept.
  EXPECT_EQ(entries[0].cdg_path, (dir.path() / "SC1-2 - A - B.cdg").string());
}

// Unlike links inside the library, a link that is the library folder itself is followed, and paths
// stay relative to it.
TEST(ScanLibrary, FollowsTheFolderItselfWhenItIsALink) {
  TempDir dir;
  touch(dir.path() / "real/A - B.mp3");
  fs::create_directory_symlink(dir.path() / "real", dir.path() / "Lib");
  EXPECT_EQ(filepaths(scan(dir.path() / "Lib")), (std::vector<std::string>{"A - B.mp3"}));
}

// The locked subfolder is skipped while the seven other files are still found; the check needs a
// process without root and is skipped where privileges cannot be dropped.
TEST(ScanLibrary, GoesOnPastAnUnreadableFolder) {
  OpenTempDir dir;
  const fs::path lib = dir.path() / "Lib";
  touch(lib / "locked/hidden.mp3");
  for (int i = 0; i < 6; ++i) {
    touch(lib / fmt::format("s{}", i) / "song.mp3");
  }
  touch(lib / "top.mp3");
  lock_folder(lib / "locked");
  auto lines = run_unprivileged([&] { return filepaths(scan(lib)); });
  if (!lines) {
    GTEST_SKIP() << "cannot drop privileges here";
  }
  EXPECT_EQ(sorted(*lines),
            (std::vector<std::string>{"s0/song.mp3", "s1/song.mp3", "s2/song.mp3", "s3/song.mp3",
                                      "s4/song.mp3", "s5/song.mp3", "top.mp3"}));
}

// The invalid byte becomes U+FFFD in every text field taken from the name: artist, filename and
// filepath.
TEST(ScanLibrary, ReplacesInvalidUtf8InNames) {
  TempDir dir;
  const fs::path lib = dir.path() / "Lib";
  touch(lib / "Bad\xff - Song.mp3");
  const std::vector<SongEntry> entries = scan(lib);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].artist, "Bad\uFFFD");
  EXPECT_EQ(entries[0].title, "Song");
  EXPECT_EQ(entries[0].filename, "Bad\uFFFD - Song.mp3");
  EXPECT_EQ(entries[0].filepath, "Bad\uFFFD - Song.mp3");
}

// Paths are relative to lib, and the .Cdg partner is matched in any letter case.
TEST(ScanSingleFile, DescribesOneFileRelativeToTheFolder) {
  TempDir dir;
  const fs::path lib = dir.path() / "Lib";
  touch(lib / "Pop/SC1-2 - A - B.mp3");
  touch(lib / "Pop/SC1-2 - A - B.Cdg");
  auto entry = scan_single_file_in_root(lib, lib / "Pop/SC1-2 - A - B.mp3");
  ASSERT_TRUE(entry.has_value());
  EXPECT_EQ(entry->filepath, "Pop/SC1-2 - A - B.mp3");
  EXPECT_EQ(entry->cdg_path, "Pop/SC1-2 - A - B.Cdg");
  EXPECT_EQ(entry->manufacturer_code, "SC");
  // With the folder's CD+G names known, the partner is the one they name, found without a listing.
  support::CdgNames known;
  known.add("SC1-2 - A - B.Cdg");
  EXPECT_EQ(scan_single_file_in_root(lib, lib / "Pop/SC1-2 - A - B.mp3", known), entry);
  // An empty name set gives no partner even though the file exists, so the given set is all that
  // is searched.
  EXPECT_EQ(
      scan_single_file_in_root(lib, lib / "Pop/SC1-2 - A - B.mp3", support::CdgNames())->cdg_path,
      std::nullopt);
}

// Only Pop is walked, so Top - Song.mp3 is left out, but paths are written relative to lib, not to
// Pop, and the .CDG partner carries the same prefix.
TEST(ScanLibraryPart, WalksTheFolderAndWritesPathsForTheLibrary) {
  TempDir dir;
  const fs::path lib = dir.path() / "Lib";
  touch(lib / "Top - Song.mp3");
  touch(lib / "Pop/A - One.MP3");
  touch(lib / "Pop/A - ONE.CDG");
  touch(lib / "Pop/Deep/B - Two.zip");
  auto entries = scan_library_part(lib, lib / "Pop");
  ASSERT_TRUE(entries.has_value());
  EXPECT_EQ(sorted(filepaths(*entries)),
            (std::vector<std::string>{"Pop/A - One.MP3", "Pop/Deep/B - Two.zip"}));
  const auto one = std::find_if(entries->begin(), entries->end(),
                                [](const SongEntry& e) { return e.filename == "A - One.MP3"; });
  ASSERT_NE(one, entries->end());
  EXPECT_EQ(one->cdg_path, "Pop/A - ONE.CDG");
}

// A listing asked to stop as it walks ends there with what it found so far.
TEST(ScanLibraryPart, AStopEndsTheListingEarly) {
  TempDir dir;
  const fs::path lib = dir.path() / "Lib";
  for (int i = 0; i < 20; ++i) {
    touch(lib / ("Disc " + std::to_string(i)) / "A - Song.mp3");
  }
  std::stop_source stop;
  // The stop is requested before the call, so the walk ends at once and the result is a success
  // with nothing in it.
  stop.request_stop();
  auto entries = scan_library_part(lib, lib, 1, stop.get_token());
  ASSERT_TRUE(entries.has_value());
  EXPECT_TRUE(entries->empty());
  EXPECT_EQ(scan_library_part(lib, lib, 1)->size(), 20U) << "without a stop";
}

// A file outside the folder is written with its whole path.
TEST(ScanSingleFile, KeepsTheWholePathOfAFileOutsideTheFolder) {
  TempDir dir;
  touch(dir.path() / "elsewhere/A - B.mkv");
  auto entry = scan_single_file_in_root(dir.path() / "Lib", dir.path() / "elsewhere/A - B.mkv");
  ASSERT_TRUE(entry.has_value());
  EXPECT_EQ(entry->filepath, (dir.path() / "elsewhere/A - B.mkv").string());
}

// The link is followed: the entry keeps the link's own name as its path but reports the target's
// size of 5 bytes.
TEST(ScanSingleFile, FollowsALinkToAFile) {
  TempDir dir;
  const fs::path lib = dir.path() / "Lib";
  touch(dir.path() / "real.mp4", 5);
  fs::create_directories(lib);
  fs::create_symlink(dir.path() / "real.mp4", lib / "A - B.mp4");
  auto entry = scan_single_file_in_root(lib, lib / "A - B.mp4");
  ASSERT_TRUE(entry.has_value());
  EXPECT_EQ(entry->filepath, "A - B.mp4");
  EXPECT_EQ(entry->file_size, 5);
}

// Each of these gives nothing rather than an error: a directory with an accepted name, a file with
// an extension that is not accepted, and a file that does not exist, with or without a folder.
TEST(ScanSingleFile, GivesNothingForDirectoriesOtherFilesAndVanishedFiles) {
  TempDir dir;
  const fs::path lib = dir.path() / "Lib";
  fs::create_directories(lib / "folder.mp3");
  touch(lib / "cover.jpg");
  EXPECT_FALSE(scan_single_file_in_root(lib, lib / "folder.mp3").has_value());
  EXPECT_FALSE(scan_single_file_in_root(lib, lib / "cover.jpg").has_value());
  EXPECT_FALSE(scan_single_file_in_root(lib, lib / "gone.mp3").has_value());
  EXPECT_FALSE(scan_single_file(lib / "gone.mp3").has_value());
}

// With no folder, the file's path and its partner's are both kept whole.
TEST(ScanSingleFile, WithoutAFolderKeepsThePathsAsGiven) {
  TempDir dir;
  touch(dir.path() / "Pop/X.mp3");
  touch(dir.path() / "Pop/X.cdg");
  auto entry = scan_single_file(dir.path() / "Pop/X.mp3");
  ASSERT_TRUE(entry.has_value());
  EXPECT_EQ(entry->filepath, (dir.path() / "Pop/X.mp3").string());
  EXPECT_EQ(entry->cdg_path, (dir.path() / "Pop/X.cdg").string());
}

// A missing file is an Io error here rather than nothing, since its size cannot be read, and the
// message carries the I/O error prefix.
TEST(BuildEntry, FailsWithAnIoErrorWhenTheSizeCannotBeRead) {
  TempDir dir;
  auto entry = build_entry(dir.path() / "gone.mp3", dir.path(), "mp3g", std::nullopt);
  ASSERT_FALSE(entry.has_value());
  EXPECT_EQ(entry.error().kind, CatalogError::Kind::Io);
  EXPECT_TRUE(entry.error().message().starts_with("I/O error: "));
}

struct RelativeCase {
  std::string root, path, expected;
};

// Traces: a trailing slash on the root and doubled or . components in the path do not matter; a
// root equal to the path gives empty; Library is not inside Lib because whole components are
// compared; ./Lib/x.mp3 is not matched to Lib and is kept as given; backslashes become slashes
// inside and outside the root; an invalid byte becomes U+FFFD.
TEST(MakeRelative, ComparesComponentsAndWritesSlashes) {
  const std::vector<RelativeCase> cases = {
      {"Lib", "Lib/Pop/X.mp3", "Pop/X.mp3"},
      {"Lib/", "Lib/Pop/X.mp3", "Pop/X.mp3"},
      {"/m/Lib", "/m/Lib//Pop/./X.mp3", "Pop/X.mp3"},
      {"Lib", "Lib", ""},
      {"/", "/a/b.mp3", "a/b.mp3"},
      {"/m/Lib", "/m/Lib/x.mp3", "x.mp3"},
      {"Lib", "./Lib/x.mp3", "./Lib/x.mp3"},
      {"Lib", "Library/X.mp3", "Library/X.mp3"},
      {"Lib", "Other/X.mp3", "Other/X.mp3"},
      {"Lib", "Lib/a\\b.mp3", "a/b.mp3"},
      {"Lib", "C:\\Lib\\X.mp3", "C:/Lib/X.mp3"},
      {"Lib", "Lib/bad\xfe.mp3", "bad\uFFFD.mp3"},
  };
  for (const RelativeCase& c : cases) {
    EXPECT_EQ(make_relative(c.root, c.path), c.expected) << c.root << " | " << c.path;
  }
}

} // namespace
} // namespace corvella::catalog
