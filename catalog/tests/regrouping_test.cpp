#include "regrouping.h"

#include "corvella/catalog/import.h"
#include "corvella/catalog/manufacturer_pref.h"
#include "corvella/catalog/statement.h"
#include "corvella/catalog/version_groups.h"
#include "grouping_state.h"
#include "import_fixture.h"
#include "song_upsert.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace corvella::catalog {
namespace {

using testing::entry;
using testing::Grouping;
using testing::grouping_state;

// A random batch over a small pool of files and names, so that files come back under new names,
// groups gain and lose members, and names differ only in letter case or are empty.
std::vector<SongEntry> random_batch(std::mt19937& rng, std::size_t size, std::size_t paths) {
  static const std::vector<std::string> artists = {"A", "a", "B", "Cee", ""};
  static const std::vector<std::string> titles = {"Song", "song", "Other", "", "Tune"};
  static const std::vector<std::string> codes = {"SC", "ZM", "SF", ""};
  std::vector<SongEntry> batch;
  for (std::size_t i = 0; i < size; ++i) {
    batch.push_back(entry(artists[rng() % artists.size()], titles[rng() % titles.size()],
                          codes[rng() % codes.size()], "f" + std::to_string(rng() % paths)));
  }
  return batch;
}

std::vector<std::pair<std::string, std::int64_t>> random_ranking(std::mt19937& rng) {
  std::vector<std::pair<std::string, std::int64_t>> ranking;
  for (const char* code : {"SC", "ZM", "SF"}) {
    if (rng() % 2 == 0) {
      ranking.emplace_back(code, static_cast<std::int64_t>(rng() % 5));
    }
  }
  return ranking;
}

class RegroupingTest : public testing::ImportTest {
protected:
  static void exec_on(Connection& db, const std::string& sql) {
    auto r = db.exec(sql);
    ASSERT_TRUE(r.has_value()) << r.error().message();
  }

  RegroupingTest() : whole_(testing::open_catalog(dir_.file("whole.db"))) {}

  // The same batch into both catalogs: imported here, upserted there and regrouped by the
  // plain whole-table reference. The reference's upserts are a bulk import's, which leave the
  // regrouping to their caller, so nothing of the import's own regrouping reaches it.
  void import_both(const std::vector<SongEntry>& batch) {
    import(batch);
    detail::WholeTableMark mark;
    auto upserted = detail::upsert_songs(whole_, batch, true, mark);
    ASSERT_TRUE(upserted.status.has_value()) << upserted.status.error().message();
    testing::regroup_whole_table(whole_);
  }

  // Unique songs in `folder`, enough with `count` to make a batch a bulk import.
  static std::vector<SongEntry> filler(const std::string& folder, std::size_t count) {
    std::vector<SongEntry> batch;
    for (std::size_t i = 0; i < count; ++i) {
      batch.push_back(entry(folder, std::to_string(i), "", folder + "/" + std::to_string(i)));
    }
    return batch;
  }

  Connection whole_;
};

TEST_F(RegroupingTest, TouchedGroupsGiveTheWholeTableResultOnRandomCatalogs) {
  for (unsigned seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    const auto ranking = random_ranking(rng);
    ASSERT_TRUE(set_manufacturer_prefs(db_, ranking).has_value());
    ASSERT_TRUE(set_manufacturer_prefs(whole_, ranking).has_value());
    for (int round = 0; round < 15; ++round) {
      import_both(random_batch(rng, 1 + rng() % 5, 30));
      ASSERT_EQ(grouping_state(db_), grouping_state(whole_)) << "round " << round;
    }
    exec("DELETE FROM songs; DELETE FROM song_versions; DELETE FROM manufacturer_pref;"
         "DELETE FROM sqlite_sequence;");
    ASSERT_TRUE(whole_
                    .exec("DELETE FROM songs; DELETE FROM song_versions; "
                          "DELETE FROM manufacturer_pref; DELETE FROM sqlite_sequence;")
                    .has_value());
  }
}

TEST_F(RegroupingTest, BulkImportsGiveTheWholeTableResult) {
  std::mt19937 rng(7);
  for (int round = 0; round < 3; ++round) {
    import_both(random_batch(rng, kBulkImportEntries + 50, 1500));
    ASSERT_EQ(grouping_state(db_), grouping_state(whole_)) << "round " << round;
    import_both(random_batch(rng, 3, 1500));
    ASSERT_EQ(grouping_state(db_), grouping_state(whole_)) << "round " << round;
  }
  auto checked = db_.exec("INSERT INTO songs_fts(songs_fts, rank) VALUES('integrity-check', 1)");
  EXPECT_TRUE(checked.has_value()) << checked.error().message();
}

// Imports below the bulk size whose rows touch many groups at once (their regroup writes them
// set-wise, inside the import's one transaction).
TEST_F(RegroupingTest, SmallImportsOfManyGroupsGiveTheWholeTableResult) {
  std::mt19937 rng(11);
  for (int round = 0; round < 6; ++round) {
    const auto ranking = random_ranking(rng);
    ASSERT_TRUE(set_manufacturer_prefs(db_, ranking).has_value());
    ASSERT_TRUE(set_manufacturer_prefs(whole_, ranking).has_value());
    import_both(random_batch(rng, 150, 120));
    ASSERT_EQ(grouping_state(db_), grouping_state(whole_)) << "round " << round;
  }
}

// A regroup that fails after its songs were written is owed: the next import, whatever it holds,
// leaves the catalog grouped as a whole-table regroup would, and pays the debt once.
TEST_F(RegroupingTest, AFailedRegroupIsRepairedOnceByTheNextImportOfAnySize) {
  const struct {
    const char* what;
    std::size_t failing_filler;
    std::vector<SongEntry> next;
  } cases[] = {
      {"one file failed, empty import", 0, {}},
      {"one file failed, an unrelated file", 0, {entry("Other", "Tune", "", "o.mp3")}},
      {"one file failed, a bulk import", 0, filler("Next", kBulkImportEntries)},
      {"bulk failed, empty import", kBulkImportEntries, {}},
      {"bulk failed, an unrelated file", kBulkImportEntries, {entry("Other", "Tune", "", "o.mp3")}},
      {"bulk failed, a bulk import", kBulkImportEntries, filler("Next", kBulkImportEntries)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    exec("DELETE FROM songs; DELETE FROM song_versions; DELETE FROM regroups_owed;"
         "DELETE FROM sqlite_sequence; INSERT INTO songs_fts(songs_fts) VALUES('rebuild');");
    import({entry("A", "Song", "SC", "1.mp3"), entry("B", "Tune", "SF", "2.mp3")});
    exec("CREATE TRIGGER refuse BEFORE INSERT ON song_versions "
         "BEGIN SELECT RAISE(ABORT, 'versions refused'); END;");
    std::vector<SongEntry> failing = {entry("A", "Song", "ZM", "3.mp3"),
                                      entry("B", "Tune", "ZM", "4.mp3")};
    const auto more = filler("Fill", c.failing_filler);
    failing.insert(failing.end(), more.begin(), more.end());
    auto r = insert_songs_batch(db_, failing);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(), "Database error: versions refused");
    exec("DROP TRIGGER refuse;");

    import(c.next);
    const auto grouped = groupings();
    ASSERT_GE(grouped.size(), 4u);
    EXPECT_EQ(std::vector<Grouping>(grouped.begin(), grouped.begin() + 4),
              (std::vector<Grouping>{{1, 1, true}, {2, 2, true}, {3, 1, false}, {4, 2, false}}));
    EXPECT_EQ(text("SELECT CAST(COUNT(*) AS TEXT) FROM regroups_owed"), "0");
    EXPECT_TRUE(testing::grouped_as_whole_table(db_));
  }
}

// The whole-table mark of a bulk import still running in this process is left to that import:
// an import beside it regroups only its own keys (a default set by hand elsewhere stays). Once the
// bulk import is gone without paying, the next import pays the mark.
TEST_F(RegroupingTest, ARunningBulkImportsMarkIsLeftToIt) {
  import({entry("A", "Song", "SC", "1.mp3"), entry("A", "Song", "ZM", "2.mp3")});
  ASSERT_TRUE(set_version_default(db_, 2).has_value());
  Connection bulk = testing::open_catalog(path_);
  std::optional<detail::WholeTableMark> mark(std::in_place);
  exec_on(bulk, "BEGIN IMMEDIATE;");
  ASSERT_TRUE(mark->write(bulk).has_value());
  exec_on(bulk, "COMMIT;");
  mark->committed();

  import({entry("B", "Tune", "", "3.mp3")});
  EXPECT_EQ(groupings()[1], (Grouping{2, 1, true}));
  EXPECT_EQ(text("SELECT CAST(COUNT(*) AS TEXT) FROM regroups_owed"), "1");

  mark.reset();
  import({entry("B", "Tune", "", "4.mp3")});
  EXPECT_EQ(groupings(),
            (std::vector<Grouping>{{1, 1, true}, {2, 1, false}, {3, 3, true}, {4, 3, false}}));
  EXPECT_EQ(text("SELECT CAST(COUNT(*) AS TEXT) FROM regroups_owed"), "0");
}

} // namespace
} // namespace corvella::catalog
