// The change of the library folder: the stored paths of every song moved to the new folder in
// two steps, rows that come to name one file made one, and a change killed in either step
// leaving every song leading to its file and finished by the next one.
#include "corvella/catalog/folder_change.h"

#include "corvella/catalog/path_rebase.h"
#include "corvella/catalog/saved_folder.h"
#include "corvella/catalog/statement.h"
#include "import_fixture.h"

#include <csignal>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace corvella::catalog::testing {
namespace {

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

  // Changes the library folder from `from` to `to`, both steps.
  void rebase(const std::filesystem::path& from, const std::filesystem::path& to) {
    ASSERT_TRUE(save_library_folder(db_, from).has_value());
    auto full = save_folder_with_full_paths(db_, to);
    ASSERT_TRUE(full.has_value()) << full.error().message();
    auto relative = make_paths_relative_to_saved_folder(db_);
    ASSERT_TRUE(relative.has_value()) << relative.error().message();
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
  // By way of the folder above, since the link resolves to the folder itself.
  rebase(real, dir_.path());
  rebase(dir_.path(), link);
  EXPECT_EQ(rows(),
            (std::vector<Row>{{1, "one.mp3", std::nullopt}, {3, "sub/two.mp3", std::nullopt}}));
  EXPECT_EQ(PathRebase(link, real)("sub/two.mp3"), "sub/two.mp3");
  EXPECT_EQ(PathRebase(dir_.path(), real)((link / "sub/two.mp3").string()), "sub/two.mp3");
}

// Songs imported between the two steps are written for the new folder: the second step leaves
// them as they are and makes the full paths under the folder relative.
TEST_F(RebaseSongPaths, BetweenTheStepsEveryPathIsFullAndTheNewFolderSaved) {
  const std::filesystem::path lib = dir_.path() / "lib";
  import({entry("A", "One", "", "one.mp3"), entry("B", "Two", "", "/elsewhere/two.mp3")});
  ASSERT_TRUE(save_library_folder(db_, lib / "sub").has_value());
  ASSERT_TRUE(save_folder_with_full_paths(db_, lib).has_value());
  EXPECT_EQ(saved_folder(db_), std::optional(lib));
  EXPECT_EQ(rows(), (std::vector<Row>{{1, (lib / "sub/one.mp3").string(), std::nullopt},
                                      {2, "/elsewhere/two.mp3", std::nullopt}}));
  std::vector<SongEntry> scanned = {entry("C", "Three", "", "three.mp3")};
  ASSERT_TRUE(insert_songs_batch(db_, scanned, ScannedFolder{lib / "sub"}).has_value());
  ASSERT_TRUE(make_paths_relative_to_saved_folder(db_).has_value());
  EXPECT_EQ(rows(), (std::vector<Row>{{1, "sub/one.mp3", std::nullopt},
                                      {2, "/elsewhere/two.mp3", std::nullopt},
                                      {3, "sub/three.mp3", std::nullopt}}));
  ASSERT_TRUE(make_paths_relative_to_saved_folder(db_).has_value()) << "nothing left to do";
  EXPECT_EQ(rows().size(), 3U);
}

// A catalog of many songs under the library's subfolder "sub", saved for it, whose change to the
// library folder itself runs in a child process killed in one of its steps. Each transaction of
// the child rewrites one range of rows, so a step spans many commits.
class KilledChange : public ::testing::Test {
protected:
  static constexpr int kSongs = 12000;

  KilledChange() : lib_(dir_.path() / "lib"), sub_(lib_ / "sub") {}

  // Where the catalog is in the change at its last commit.
  struct Progress {
    std::optional<std::filesystem::path> saved;
    bool under_way = false;
    std::int64_t full = 0; // rows whose path is a full one
  };

  static std::string song(int i) {
    return fmt::format("Disc {}/Singer {} - Song {}.mp3", i % 40, i, i);
  }

  void make_catalog(const std::string& path) {
    Connection db = open_catalog(path);
    std::vector<SongEntry> entries;
    for (int i = 1; i <= kSongs; ++i) {
      entries.push_back(entry(fmt::format("Singer {}", i), fmt::format("Song {}", i), "", song(i)));
    }
    ASSERT_TRUE(save_library_folder(db, sub_).has_value());
    ASSERT_TRUE(insert_songs_batch(db, entries).has_value());
  }

  // Both steps of the change to the library folder.
  static std::expected<void, CatalogError> change(Connection& db, const std::filesystem::path& to) {
    if (auto full = save_folder_with_full_paths(db, to); !full) {
      return full;
    }
    return make_paths_relative_to_saved_folder(db);
  }

  static Progress progress(Connection& db) {
    Progress p;
    p.saved = saved_folder(db);
    auto mark = Statement::prepare(
        db, "SELECT COUNT(*) FROM app_settings WHERE key = 'library_paths_moving'");
    p.under_way = mark && query_int64(*mark).value_or(0) > 0;
    auto full = Statement::prepare(db, "SELECT COUNT(*) FROM songs WHERE filepath LIKE '/%'");
    p.full = full ? query_int64(*full).value_or(-1) : -1;
    return p;
  }

  // Every row leads to its own song's file from the saved folder.
  void expect_every_song_leads_to_its_file(Connection& db) {
    const std::filesystem::path saved = saved_folder(db).value_or("");
    auto st = Statement::prepare(db, "SELECT id, filepath FROM songs ORDER BY id");
    ASSERT_TRUE(st.has_value());
    const auto rows =
        collect_rows<std::pair<std::int64_t, std::string>>(*st, [](const Statement& s) {
          return std::optional(std::pair(*s.int64_at(0), *s.text_at(1)));
        });
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(kSongs));
    for (const auto& [id, filepath] : rows) {
      const std::filesystem::path file =
          filepath.starts_with('/') ? std::filesystem::path(filepath) : saved / filepath;
      ASSERT_EQ(file, sub_ / song(static_cast<int>(id))) << filepath;
    }
  }

  using PartWay = bool (*)(const Progress&, const std::filesystem::path& from,
                           const std::filesystem::path& to);

  // Lets the child go on one transaction at a time (it stops itself after each commit) until the
  // catalog shows it `part_way`: true, the child left stopped there, between two transactions;
  // false when it ended first.
  bool stop_part_way(pid_t child, Connection& db, PartWay part_way) {
    for (;;) {
      int status = 0;
      if (waitpid(child, &status, WUNTRACED) != child || !WIFSTOPPED(status)) {
        return false;
      }
      if (part_way(progress(db), sub_, lib_)) {
        return true;
      }
      ::kill(child, SIGCONT);
    }
  }

  TempDir dir_;
  std::filesystem::path lib_;
  std::filesystem::path sub_;
};

TEST_F(KilledChange, EverySongLeadsToItsFileAndTheNextChangeFinishesTheMove) {
  struct Case {
    const char* step;
    PartWay part_way; // whether the catalog shows the child part way through its step
  };
  const Case cases[] = {
      {"the first step",
       [](const Progress& p, const std::filesystem::path& from, const std::filesystem::path&) {
         return p.under_way && p.saved == from && p.full > 0 && p.full <= kSongs / 2;
       }},
      {"the second step",
       [](const Progress& p, const std::filesystem::path&, const std::filesystem::path& to) {
         return p.under_way && p.saved == to && p.full >= kSongs / 2 && p.full < kSongs;
       }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("killed in ") + c.step);
    const std::string path = dir_.file(fmt::format("killed-{}.db", n++));
    make_catalog(path);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      limit_transaction_steps(1);
      call_after_each_transaction([] { ::raise(SIGSTOP); });
      auto db = Connection::open(path);
      _exit(db && init_database(*db) && change(*db, lib_) ? 0 : 2);
    }
    Connection db = open_catalog(path);
    // Stopped, the child stands still, so the catalog's last commit is the one it is killed at.
    const bool stopped = stop_part_way(child, db, c.part_way);
    const Progress killed = progress(db);
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(stopped) << "the change ended by itself";
    fmt::print("killed in {} with {} of {} paths full\n", c.step, killed.full, kSongs);
    ASSERT_TRUE(c.part_way(killed, sub_, lib_)) << killed.full << " full paths";
    expect_every_song_leads_to_its_file(db);

    Connection reopened = open_catalog(path); // builds the indexes the child had dropped
    auto finished = change(reopened, lib_);
    ASSERT_TRUE(finished.has_value()) << finished.error().message();
    expect_every_song_leads_to_its_file(reopened);
    const Progress done = progress(reopened);
    EXPECT_FALSE(done.under_way);
    EXPECT_EQ(done.full, 0);
    auto index = Statement::prepare(
        reopened, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'idx_songs_filepath'");
    ASSERT_TRUE(index.has_value());
    EXPECT_EQ(query_int64(*index), 1);
  }
}

} // namespace
} // namespace corvella::catalog::testing
