#include "corvella/catalog/import.h"
#include "corvella/catalog/manufacturer_pref.h"
#include "corvella/catalog/statement.h"
#include "import_fixture.h"
#include "regrouping.h"
#include "song_upsert.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace corvella::catalog {
namespace {

using detail::GroupKey;
using testing::entry;

// Every (artist, title) of the table: regrouping them all is the whole-table grouping.
std::vector<GroupKey> every_key(Connection& db) {
  auto st = Statement::prepare(db, "SELECT DISTINCT artist, title FROM songs");
  EXPECT_TRUE(st.has_value());
  return collect_rows<GroupKey>(*st, [](const Statement& s) -> std::optional<GroupKey> {
    return GroupKey{*s.text_at(0), *s.text_at(1)};
  });
}

// The rows that grouping writes: songs by id, song_versions without their row ids, sorted.
std::vector<std::string> grouping_state(Connection& db) {
  auto st = Statement::prepare(
      db, "SELECT * FROM (SELECT 's' || id || ':' || artist || ':' || title || ':' || "
          "version_group_id || ':' || is_default_version AS r FROM songs ORDER BY id) "
          "UNION ALL SELECT * FROM (SELECT 'v' || version_group_id || ':' || song_id || ':' || "
          "manufacturer_code || ':' || disk_number || ':' || track_number || ':' || filename "
          "|| ':' || filepath || ':' || is_default AS r FROM song_versions ORDER BY r)");
  EXPECT_TRUE(st.has_value()) << st.error().message();
  return collect_rows<std::string>(*st, [](const Statement& s) { return s.text_at(0); });
}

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
  RegroupingTest() : whole_(testing::open_catalog(dir_.file("whole.db"))) {}

  // The same batch into both catalogs: regrouping the touched keys here, every key there.
  void import_both(const std::vector<SongEntry>& batch) {
    import(batch);
    const bool bulk = batch.size() >= kBulkImportEntries;
    auto upserted = detail::upsert_songs(whole_, batch, bulk);
    ASSERT_TRUE(upserted.status.has_value()) << upserted.status.error().message();
    auto regrouped = detail::regroup_keys(whole_, every_key(whole_));
    ASSERT_TRUE(regrouped.has_value()) << regrouped.error().message();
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

} // namespace
} // namespace corvella::catalog
