/*
 * Tests how the default song of each version group is chosen. It can be chosen by hand with
 * set_version_default, from the stored manufacturer ranking with set_default_version or
 * set_manufacturer_prefs, or from a given ranking with set_default_version_internal. The fixture
 * imports six songs that form two groups plus one song with no group, and groupings() reports each
 * song as its id, group and default flag. The failure tests force errors with constraints and
 * triggers, then check that nothing changed and no transaction is left open.
 */
#include "corvella/catalog/manufacturer_pref.h"
#include "corvella/catalog/version_groups.h"
#include "import_fixture.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace corvella::catalog {
namespace {

using testing::entry;
using testing::Grouping;
using Prefs = std::vector<std::pair<std::string, std::int64_t>>;

class VersionGroupsTest : public testing::ImportTest {
protected:
  void SetUp() override {
    // Group 1: songs 1 (SC), 2 (ZM), 3 (SF); group 4: songs 4 (ZM), 5 (SC); song 6 alone.
    import({entry("A", "Song", "SC", "1.mp3"), entry("A", "Song", "ZM", "2.mp3"),
            entry("A", "Song", "SF", "3.mp3"), entry("B", "Song", "ZM", "4.mp3"),
            entry("B", "Song", "SC", "5.mp3"), entry("C", "Solo", "ZM", "6.mp3")});
  }
};

TEST_F(VersionGroupsTest, SetVersionDefaultMakesTheSongTheDefault) {
  ASSERT_TRUE(set_version_default(db_, 3).has_value());
  EXPECT_EQ(
      groupings(),
      (std::vector<Grouping>{
          {1, 1, false}, {2, 1, false}, {3, 1, true}, {4, 4, true}, {5, 4, false}, {6, 0, true}}));
  // The song_versions table carries the same flags: song 3 for group 1 and song 4 for group 4.
  EXPECT_EQ(text("SELECT group_concat(song_id) FROM song_versions WHERE is_default = 1"), "3,4");
}

TEST_F(VersionGroupsTest, SetVersionDefaultWithoutGroupChangesNothing) {
  const auto before = groupings();
  ASSERT_TRUE(set_version_default(db_, 6).has_value());
  // Song 6 has group 0, so there is no group to change.
  EXPECT_EQ(groupings(), before);
}

TEST_F(VersionGroupsTest, SetVersionDefaultForUnknownIdFails) {
  auto r = set_version_default(db_, 77);
  ASSERT_FALSE(r.has_value());
  // The error is the one query_int64 gives for an empty result.
  EXPECT_EQ(r.error().message(), "Database error: Query returned no rows");
}

TEST_F(VersionGroupsTest, PreferencesRecomputeEveryGroup) {
  ASSERT_TRUE(set_manufacturer_prefs(db_, Prefs{{"SC", 2}, {"ZM", 1}}).has_value());
  // A lower preference_order wins: ZM at 1 beats SC at 2, so song 2 leads group 1 and song 4 leads
  // group 4.
  EXPECT_EQ(
      groupings(),
      (std::vector<Grouping>{
          {1, 1, false}, {2, 1, true}, {3, 1, false}, {4, 4, true}, {5, 4, false}, {6, 0, true}}));
  ASSERT_TRUE(set_manufacturer_prefs(db_, Prefs{{"SF", 0}, {"SC", 1}}).has_value());
  // SF at 0 wins group 1. Group 4 has no SF song, so SC at 1 picks song 5, since ZM is no longer
  // ranked.
  EXPECT_EQ(
      groupings(),
      (std::vector<Grouping>{
          {1, 1, false}, {2, 1, false}, {3, 1, true}, {4, 4, false}, {5, 4, true}, {6, 0, true}}));
  // An empty list resets every group to its smallest song id.
  ASSERT_TRUE(set_manufacturer_prefs(db_, Prefs{}).has_value());
  EXPECT_EQ(
      groupings(),
      (std::vector<Grouping>{
          {1, 1, true}, {2, 1, false}, {3, 1, false}, {4, 4, true}, {5, 4, false}, {6, 0, true}}));
}

TEST_F(VersionGroupsTest, HandChoiceLastsUntilAnImportTouchesTheGroup) {
  ASSERT_TRUE(set_version_default(db_, 2).has_value());
  ASSERT_TRUE(set_version_default(db_, 5).has_value());
  import({entry("B", "Song", "ZM", "4.mp3")});
  // Re-importing 4.mp3 recomputes only group 4, which falls back to its smallest id, 4, with no
  // ranking; group 1 keeps the hand choice of song 2.
  EXPECT_EQ(groupings()[0], (Grouping{1, 1, false}));
  EXPECT_EQ(groupings()[1], (Grouping{2, 1, true}));
  EXPECT_EQ(groupings()[3], (Grouping{4, 4, true}));
  EXPECT_EQ(groupings()[4], (Grouping{5, 4, false}));
  import({entry("A", "Song", "SC", "1.mp3")});
  // Re-importing 1.mp3 touches group 1, so song 1 takes the default back.
  EXPECT_EQ(groupings()[0], (Grouping{1, 1, true}));
  EXPECT_EQ(groupings()[1], (Grouping{2, 1, false}));
}

TEST_F(VersionGroupsTest, SetDefaultVersionReadsTheStoredRanking) {
  exec("INSERT INTO manufacturer_pref (manufacturer_code, preference_order) VALUES ('SC', 5);");
  ASSERT_TRUE(set_default_version(db_, 4).has_value());
  // Only SC is ranked, so group 4 moves to song 5, its SC version.
  EXPECT_EQ(groupings()[3], (Grouping{4, 4, false}));
  EXPECT_EQ(groupings()[4], (Grouping{5, 4, true}));
  // Group 1 was not asked for and keeps its default.
  EXPECT_EQ(groupings()[0], (Grouping{1, 1, true}));
}

TEST_F(VersionGroupsTest, InternalChoiceUsesTheGivenRankingAndSkipsEmptyGroups) {
  const std::vector<std::string> ranking = {"XX", "SF"};
  ASSERT_TRUE(set_default_version_internal(db_, 1, ranking).has_value());
  // XX matches no song, so the next code, SF, picks song 3.
  EXPECT_EQ(groupings()[2], (Grouping{3, 1, true}));
  const auto before = groupings();
  // Group 1234 has no songs, and the call succeeds without changing anything.
  ASSERT_TRUE(set_default_version_internal(db_, 1234, ranking).has_value());
  EXPECT_EQ(groupings(), before);
}

TEST_F(VersionGroupsTest, NonPositiveWinnerChangesNothing) {
  exec("INSERT INTO song_versions (version_group_id, song_id, filename, filepath) "
       "VALUES (50, 0, 'f', 'p'), (50, 6, 'g', 'q');");
  const auto before = groupings();
  // Group 50 holds song ids 0 and 6. With no ranking the smallest id, 0, would win, and a winner
  // of zero or less leaves every flag as it was.
  ASSERT_TRUE(set_default_version_internal(db_, 50, std::vector<std::string>{}).has_value());
  EXPECT_EQ(groupings(), before);
}

TEST_F(VersionGroupsTest, GetManufacturerPrefsListsByOrderWithJson) {
  ASSERT_TRUE(set_manufacturer_prefs(db_, Prefs{{"SC", 2}, {"zm", 1}}).has_value());
  auto prefs = get_manufacturer_prefs(db_);
  ASSERT_TRUE(prefs.has_value());
  ASSERT_EQ(prefs->size(), 2u);
  // The list is ordered by preference_order, so zm at 1 comes first although it was inserted
  // second, and codes keep their case.
  EXPECT_EQ((*prefs)[0].manufacturer_code, "zm");
  EXPECT_EQ((*prefs)[1].manufacturer_code, "SC");
  EXPECT_EQ(support::json::to_json(*prefs),
            R"([{"id":2,"manufacturer_code":"zm","preference_order":1},)"
            R"({"id":1,"manufacturer_code":"SC","preference_order":2}])");
}

// ---------------------------------------------------------------------------------------------
// Failure paths.

TEST_F(VersionGroupsTest, RepeatedCodeKeepsTheOldRanking) {
  ASSERT_TRUE(set_manufacturer_prefs(db_, Prefs{{"ZM", 1}}).has_value());
  const auto before = groupings();
  // SC appears twice, so the unique constraint rejects the second SC. The earlier ranking of ZM
  // alone, and the flags it set, must stay in place.
  auto r = set_manufacturer_prefs(db_, Prefs{{"SC", 1}, {"SF", 2}, {"SC", 3}});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(),
            "Database error: UNIQUE constraint failed: manufacturer_pref.manufacturer_code");
  EXPECT_TRUE(db_.autocommit());
  EXPECT_EQ(get_preference_ranking(db_), std::vector<std::string>{"ZM"});
  EXPECT_EQ(groupings(), before);
}

TEST_F(VersionGroupsTest, FailedHandChoiceRollsBack) {
  // The trigger aborts any update that would set a flag to 1, so the hand choice fails partway
  // through.
  exec("CREATE TRIGGER refuse BEFORE UPDATE OF is_default ON song_versions WHEN new.is_default = 1 "
       "BEGIN SELECT RAISE(ABORT, 'flag refused'); END;");
  const auto before = groupings();
  auto r = set_version_default(db_, 2);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "Database error: flag refused");
  EXPECT_TRUE(db_.autocommit());
  EXPECT_EQ(groupings(), before);
}

TEST_F(VersionGroupsTest, FailedCommitOfHandChoiceLeavesAutocommit) {
  // A deferred foreign key is checked only at commit, so here it is the commit that fails, after
  // the updates have run; the flags must still come back unchanged.
  exec("PRAGMA foreign_keys = ON;"
       "CREATE TABLE parent (id INTEGER PRIMARY KEY);"
       "CREATE TABLE child (p INTEGER REFERENCES parent(id) DEFERRABLE INITIALLY DEFERRED);"
       "CREATE TRIGGER orphan AFTER UPDATE OF is_default_version ON songs "
       "BEGIN INSERT INTO child VALUES (99); END;");
  const auto before = groupings();
  auto r = set_version_default(db_, 2);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "Database error: FOREIGN KEY constraint failed");
  EXPECT_TRUE(db_.autocommit());
  EXPECT_EQ(groupings(), before);
}

TEST_F(VersionGroupsTest, FailedCommitOfPreferencesLeavesAutocommit) {
  ASSERT_TRUE(set_manufacturer_prefs(db_, Prefs{{"ZM", 1}}).has_value());
  exec("PRAGMA foreign_keys = ON;"
       "CREATE TABLE parent (id INTEGER PRIMARY KEY);"
       "CREATE TABLE child (p INTEGER REFERENCES parent(id) DEFERRABLE INITIALLY DEFERRED);"
       "CREATE TRIGGER orphan AFTER INSERT ON manufacturer_pref "
       "BEGIN INSERT INTO child VALUES (99); END;");
  // The deferred check fails at commit, so the stored ranking must still be ZM alone.
  auto r = set_manufacturer_prefs(db_, Prefs{{"SC", 1}});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "Database error: FOREIGN KEY constraint failed");
  EXPECT_TRUE(db_.autocommit());
  EXPECT_EQ(get_preference_ranking(db_), std::vector<std::string>{"ZM"});
}

} // namespace
} // namespace corvella::catalog
