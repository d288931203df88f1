#include "corvella/catalog/path_rebase.h"

#include "corvella/catalog/statement.h"
#include "import_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace corvella::catalog::testing {
namespace {

TEST(RebasePath, LeadsToTheSameFileFromTheNewFolder) {
  struct Case {
    const char* stored;
    const char* from;
    const char* to;
    const char* rebased;
  };
  const Case cases[] = {
      // Another folder: a relative path becomes the full one.
      {"Pop/a.mp3", "/m/lib1", "/m/lib2", "/m/lib1/Pop/a.mp3"},
      // A full path under the new folder becomes relative to it.
      {"/m/lib2/b.mp3", "/m/lib1", "/m/lib2", "b.mp3"},
      // A full path outside both stays.
      {"/elsewhere/c.mp3", "/m/lib1", "/m/lib2", "/elsewhere/c.mp3"},
      // From a subfolder to its parent, and back.
      {"x.mp3", "/m/lib/sub", "/m/lib", "sub/x.mp3"},
      {"sub/x.mp3", "/m/lib", "/m/lib/sub", "x.mp3"},
      {"y.mp3", "/m/lib", "/m/lib/sub", "/m/lib/y.mp3"},
      // A trailing separator on either folder changes nothing.
      {"x.mp3", "/m/lib/sub/", "/m/lib/", "sub/x.mp3"},
      // The library folder that is itself the song file.
      {"", "/m/song.mp3", "/m", "song.mp3"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PathRebase(c.from, c.to)(c.stored), c.rebased)
        << c.stored << " from " << c.from << " to " << c.to;
  }
}

TEST(RebasePath, EntriesKeepTheirCdgPartnerBesideThem) {
  std::vector<SongEntry> entries = {entry("A", "One", "", "sub/one.mp3"),
                                    entry("B", "Two", "", "two.mp4")};
  entries[0].cdg_path = "sub/one.cdg";
  PathRebase rebase("/m/lib", "/m/other");
  for (SongEntry& e : entries) {
    rebase.rebase(e);
  }
  EXPECT_EQ(entries[0].filepath, "/m/lib/sub/one.mp3");
  EXPECT_EQ(entries[0].cdg_path, std::optional<std::string>("/m/lib/sub/one.cdg"));
  EXPECT_EQ(entries[1].filepath, "/m/lib/two.mp4");
  EXPECT_EQ(entries[1].cdg_path, std::nullopt);
}

class RebaseSongPaths : public ImportTest {
protected:
  // Every song as (id, filepath, cdg_path) in id order.
  using Row = std::tuple<std::int64_t, std::string, std::optional<std::string>>;
  std::vector<Row> rows() {
    auto st = Statement::prepare(db_, "SELECT id, filepath, cdg_path FROM songs ORDER BY id");
    EXPECT_TRUE(st.has_value());
    return collect_rows<Row>(*st, [](const Statement& s) -> std::optional<Row> {
      return Row{*s.int64_at(0), *s.text_at(1), *s.optional_text_at(2)};
    });
  }

  std::vector<std::string> version_paths() {
    auto st = Statement::prepare(db_, "SELECT filepath FROM song_versions ORDER BY song_id");
    EXPECT_TRUE(st.has_value());
    return collect_rows<std::string>(
        *st, [](const Statement& s) -> std::optional<std::string> { return s.text_at(0); });
  }

  void rebase(const std::filesystem::path& from, const std::filesystem::path& to) {
    auto done = move_song_paths(db_, from, to);
    ASSERT_TRUE(done.has_value()) << done.error().message();
  }
};

TEST_F(RebaseSongPaths, AnotherFolderKeepsEveryRowWithItsIdAndFullPath) {
  SongEntry with_cdg = entry("A", "One", "SC", "Pop/one.mp3");
  with_cdg.cdg_path = "Pop/one.cdg";
  import({with_cdg, entry("A", "One", "ZM", "two.mp3")});
  rebase("/m/lib1", "/m/lib2");
  EXPECT_EQ(rows(), (std::vector<Row>{{1, "/m/lib1/Pop/one.mp3", "/m/lib1/Pop/one.cdg"},
                                      {2, "/m/lib1/two.mp3", std::nullopt}}));
  // The version rows of the group follow their songs.
  EXPECT_EQ(version_paths(), (std::vector<std::string>{"/m/lib1/Pop/one.mp3", "/m/lib1/two.mp3"}));
  {
    // The second index on the path, built again after the move.
    auto index = Statement::prepare(
        db_, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'idx_songs_filepath'");
    ASSERT_TRUE(index.has_value());
    EXPECT_EQ(query_int64(*index), 1);
  }
  // And back: the full paths under the folder are relative again.
  rebase("/m/lib2", "/m/lib1");
  EXPECT_EQ(rows(),
            (std::vector<Row>{{1, "Pop/one.mp3", "Pop/one.cdg"}, {2, "two.mp3", std::nullopt}}));
}

// From a parent to its subfolder, one row's new path is another row's old one; and a
// subfolder's path may already be taken for a while by a row that moves on.
TEST_F(RebaseSongPaths, PathsThatChangeHandsAreRewrittenWithoutConflict) {
  import({entry("A", "Top", "", "x.mp3"), entry("B", "Inner", "", "sub/x.mp3"),
          entry("C", "Deep", "", "sub/sub/x.mp3")});
  rebase("/m/lib", "/m/lib/sub");
  EXPECT_EQ(rows(), (std::vector<Row>{{1, "/m/lib/x.mp3", std::nullopt},
                                      {2, "x.mp3", std::nullopt},
                                      {3, "sub/x.mp3", std::nullopt}}));
  rebase("/m/lib/sub", "/m/lib");
  EXPECT_EQ(rows(), (std::vector<Row>{{1, "x.mp3", std::nullopt},
                                      {2, "sub/x.mp3", std::nullopt},
                                      {3, "sub/sub/x.mp3", std::nullopt}}));
}

TEST_F(RebaseSongPaths, TwoRowsOfOneFileBecomeOneWithTheSmallerId) {
  import({entry("A", "Same", "SC", "/m/lib2/a.mp3"), entry("A", "Same", "ZM", "other.mp3"),
          entry("A", "Same", "SF", "a.mp3")});
  // Row 3 ("a.mp3" under /m/lib2) names the file that row 1 names in full.
  rebase("/m/lib2", "/m");
  EXPECT_EQ(rows(), (std::vector<Row>{{1, "lib2/a.mp3", std::nullopt},
                                      {2, "lib2/other.mp3", std::nullopt}}));
  // The group of the deleted song is formed again of the two left.
  EXPECT_EQ(groupings(), (std::vector<Grouping>{{1, 1, true}, {2, 1, false}}));
  EXPECT_EQ(version_paths(), (std::vector<std::string>{"lib2/a.mp3", "lib2/other.mp3"}));
}

// The later row held the file's path first: it goes, and the earlier one takes the path.
TEST_F(RebaseSongPaths, TheSmallerIdStaysWhenTheLargerOneHeldThePath) {
  import({entry("A", "Same", "SC", "a.mp3"), entry("A", "Same", "ZM", "/m/lib2/a.mp3"),
          entry("A", "Same", "SF", "b.mp3")});
  rebase("/m/lib2", "/m");
  EXPECT_EQ(rows(),
            (std::vector<Row>{{1, "lib2/a.mp3", std::nullopt}, {3, "lib2/b.mp3", std::nullopt}}));
  EXPECT_EQ(groupings(), (std::vector<Grouping>{{1, 1, true}, {3, 1, false}}));
  EXPECT_EQ(version_paths(), (std::vector<std::string>{"lib2/a.mp3", "lib2/b.mp3"}));
}

TEST_F(RebaseSongPaths, TheSameFolderChangesNothing) {
  import({entry("A", "One", "", "one.mp3"), entry("B", "Two", "", "/elsewhere/two.mp3")});
  rebase("/m/lib", "/m/lib/");
  EXPECT_EQ(rows(), (std::vector<Row>{{1, "one.mp3", std::nullopt},
                                      {2, "/elsewhere/two.mp3", std::nullopt}}));
}

// Through a link to the folder and through the folder itself, a file is one file: its two rows
// become one, and the paths of the folder reached through the link stay as they are.
TEST_F(RebaseSongPaths, AFileReachedThroughALinkIsOneRow) {
  const std::filesystem::path real = dir_.path() / "real";
  const std::filesystem::path link = dir_.path() / "link";
  std::filesystem::create_directories(real / "sub");
  std::filesystem::create_directory_symlink(real, link);
  import({entry("A", "One", "", "one.mp3"), entry("A", "One", "", (link / "one.mp3").string()),
          entry("B", "Two", "", "sub/two.mp3")});
  rebase(real, link);
  EXPECT_EQ(rows(),
            (std::vector<Row>{{1, "one.mp3", std::nullopt}, {3, "sub/two.mp3", std::nullopt}}));
  EXPECT_EQ(PathRebase(link, real)("sub/two.mp3"), "sub/two.mp3");
  EXPECT_EQ(PathRebase(dir_.path(), real)((link / "sub/two.mp3").string()), "sub/two.mp3");
}

} // namespace
} // namespace corvella::catalog::testing
