/*
 * Tests the song query functions against a catalog file: reading one song by id, listing songs a
 * page at a time, listing the versions of a group, counting songs and raising a play count. A
 * fixture helper inserts rows with raw SQL so a test can set any column, including wrongly typed
 * values, and gets back the new row id. The tests check ordering rules, how rows that fail to read
 * are skipped or reported as absent, SQLite's handling of limit and offset, and the error each
 * query returns once the songs table is gone.
 */
#include "corvella/catalog/song_queries.h"
#include "corvella/catalog/statement.h"
#include "test_db.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace corvella::catalog {
namespace {

class SongQueriesTest : public testing::CatalogTest {
protected:
  // Inserts a song row; `extra` adds "column = value" pairs as SQL (e.g. "play_count", "'x'").
  std::int64_t add(const std::string& artist, const std::string& title,
                   const std::vector<std::pair<std::string, std::string>>& extra = {}) {
    std::string columns = "artist, title, filename, filepath";
    // A counter suffix keeps filename and filepath distinct even when artist and title repeat; the
    // first call in a test gives "Artist - Title 0.mp3".
    const std::string path = artist + " - " + title + " " + std::to_string(next_++) + ".mp3";
    // Artist and title go into the SQL text between single quotes as they are, so tests pass names
    // without a quote in them.
    std::string values = "'" + artist + "', '" + title + "', '" + path + "', 'dir/" + path + "'";
    for (const auto& [column, value] : extra) {
      columns += ", " + column;
      values += ", " + value;
    }
    exec("INSERT INTO songs (" + columns + ") VALUES (" + values + ");");
    // Reads the id SQLite gave this insert on this connection, which tests compare with the ids
    // that queries return.
    return sqlite3_last_insert_rowid(db_.handle());
  }

  std::vector<std::int64_t> ids(const std::vector<Song>& songs) {
    std::vector<std::int64_t> out;
    for (const Song& s : songs) {
      out.push_back(s.id);
    }
    return out;
  }

  // Grows with each add, so no two rows in one test share a path.
  int next_ = 0;
};

TEST_F(SongQueriesTest, GetSongByIdReadsEveryField) {
  const auto id = add("Artist", "Title",
                      {{"manufacturer_code", "'SC'"},
                       {"disk_number", "'8125'"},
                       {"track_number", "'03'"},
                       {"format", "'mp3g'"},
                       {"cdg_path", "'dir/x.cdg'"},
                       {"version_group_id", "7"},
                       {"is_default_version", "5"},
                       {"play_count", "2"},
                       {"date_added", "'2026-01-02 03:04:05'"}});
  auto song = get_song_by_id(db_, id);
  ASSERT_TRUE(song.has_value()) << song.error().message();
  ASSERT_TRUE(song->has_value());
  const Song& s = **song;
  EXPECT_EQ(s.id, id);
  EXPECT_EQ(s.artist, "Artist");
  EXPECT_EQ(s.title, "Title");
  EXPECT_EQ(s.manufacturer_code, "SC");
  EXPECT_EQ(s.disk_number, "8125");
  EXPECT_EQ(s.track_number, "03");
  EXPECT_EQ(s.filename, "Artist - Title 0.mp3");
  EXPECT_EQ(s.filepath, "dir/Artist - Title 0.mp3");
  EXPECT_EQ(s.format, "mp3g");
  EXPECT_EQ(s.cdg_path, "dir/x.cdg");
  EXPECT_EQ(s.version_group_id, 7);
  // The row stores 5, and any non-zero integer reads as true.
  EXPECT_TRUE(s.is_default_version); // any non-zero integer
  EXPECT_EQ(s.play_count, 2);
  EXPECT_EQ(s.date_added, "2026-01-02 03:04:05");
}

TEST_F(SongQueriesTest, GetSongByIdForUnknownIdIsNothing) {
  add("A", "T");
  auto song = get_song_by_id(db_, 999);
  ASSERT_TRUE(song.has_value());
  EXPECT_FALSE(song->has_value());
}

TEST_F(SongQueriesTest, NullCdgPathReadsAsAbsent) {
  const auto id = add("A", "T");
  auto song = get_song_by_id(db_, id);
  ASSERT_TRUE(song.has_value() && song->has_value());
  EXPECT_EQ((*song)->cdg_path, std::nullopt);
  // An absent cdg_path is also written to JSON as null.
  EXPECT_NE(support::json::to_json(**song).find(R"("cdg_path":null)"), std::string::npos);
}

// Text in play_count and a blob in format make those rows fail to read: lists leave them out and
// get_song_by_id reports them as absent, yet get_song_count still counts all four rows.
TEST_F(SongQueriesTest, WronglyTypedRowIsSkippedByListsButCounted) {
  const auto a = add("A", "One");
  const auto bad = add("B", "Two", {{"play_count", "'many'"}});
  const auto c = add("C", "Three");
  // x'41' is a blob literal, so format holds a blob and not text.
  const auto bad_text = add("D", "Four", {{"format", "x'41'"}});
  auto all = get_all_songs_paginated(db_, -1, 0);
  ASSERT_TRUE(all.has_value());
  EXPECT_EQ(ids(*all), (std::vector<std::int64_t>{a, c}));
  auto ungrouped = get_song_versions(db_, 0);
  ASSERT_TRUE(ungrouped.has_value());
  EXPECT_EQ(ids(*ungrouped), (std::vector<std::int64_t>{a, c}));
  for (auto id : {bad, bad_text}) {
    auto song = get_song_by_id(db_, id);
    ASSERT_TRUE(song.has_value());
    EXPECT_FALSE(song->has_value()) << id;
  }
  EXPECT_EQ(get_song_count(db_), 4);
}

TEST_F(SongQueriesTest, SongCountOfEmptyCatalogIsZero) {
  EXPECT_EQ(get_song_count(db_), 0);
}

TEST_F(SongQueriesTest, IncrementPlayCountRaisesByOneAndIgnoresUnknownIds) {
  const auto id = add("A", "T", {{"play_count", "4"}});
  ASSERT_TRUE(increment_play_count(db_, id).has_value());
  // An unknown id still succeeds and changes nothing, so the count below stays 1.
  ASSERT_TRUE(increment_play_count(db_, id + 100).has_value());
  auto song = get_song_by_id(db_, id);
  ASSERT_TRUE(song.has_value() && song->has_value());
  EXPECT_EQ((*song)->play_count, 5);
  EXPECT_EQ(get_song_count(db_), 1);
}

TEST_F(SongQueriesTest, VersionsListDefaultFirstThenAscendingId) {
  const auto first = add("A", "T", {{"version_group_id", "9"}});
  const auto second = add("A", "T", {{"version_group_id", "9"}});
  const auto last = add("A", "T", {{"version_group_id", "9"}, {"is_default_version", "1"}});
  add("Other", "Song", {{"is_default_version", "1"}});
  auto versions = get_song_versions(db_, 9);
  ASSERT_TRUE(versions.has_value());
  // The flagged row comes first although it has the largest id, and the song outside group 9 is
  // left out.
  EXPECT_EQ(ids(*versions), (std::vector<std::int64_t>{last, first, second}));
}

TEST_F(SongQueriesTest, UngroupedVersionsListFlaggedSongsFirst) {
  const auto a = add("A", "T");
  const auto b = add("B", "T", {{"is_default_version", "1"}});
  const auto c = add("C", "T");
  const auto d = add("D", "T", {{"is_default_version", "1"}});
  add("E", "T", {{"version_group_id", "3"}, {"is_default_version", "1"}});
  auto versions = get_song_versions(db_, 0);
  ASSERT_TRUE(versions.has_value());
  // Group 0 lists the songs that have no group: the flagged b and d come before a and c, and E is
  // left out because it is in group 3.
  EXPECT_EQ(ids(*versions), (std::vector<std::int64_t>{b, d, a, c}));
}

TEST_F(SongQueriesTest, PaginatedOrdersByArtistThenTitleInByteOrder) {
  const auto b_low = add("b", "A");
  const auto b_up_z = add("B", "Z");
  const auto a = add("A", "Song");
  const auto b_up_a = add("B", "A");
  const auto empty = add("", "Title");
  auto page = get_all_songs_paginated(db_, 10, 0);
  ASSERT_TRUE(page.has_value());
  // Byte order puts the empty artist first and upper-case "B" before lower-case "b". Rows with the
  // same artist fall back to title, so "B"/"A" comes before "B"/"Z".
  EXPECT_EQ(ids(*page), (std::vector<std::int64_t>{empty, a, b_up_a, b_up_z, b_low}));
}

TEST_F(SongQueriesTest, PaginatedLimitAndOffsetFollowSqlite) {
  std::vector<std::int64_t> all;
  for (const char* artist : {"A", "B", "C", "D", "E"}) {
    all.push_back(add(artist, "T"));
  }
  // Five rows A to E: an offset of 5 is past the end and gives an empty page, and a limit of 0
  // gives no rows.
  const struct {
    std::int64_t limit, offset;
    std::vector<std::int64_t> expected;
  } cases[] = {
      {2, 0, {all[0], all[1]}},  {2, 4, {all[4]}}, {2, 5, {}}, {0, 0, {}},
      {-1, 3, {all[3], all[4]}}, // negative limit: no limit
      {2, -7, {all[0], all[1]}}, // negative offset: from the first row
  };
  for (const auto& c : cases) {
    auto page = get_all_songs_paginated(db_, c.limit, c.offset);
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(ids(*page), c.expected) << c.limit << " " << c.offset;
  }
}

TEST_F(SongQueriesTest, MissingTableIsADatabaseErrorForEveryQuery) {
  exec("DROP TABLE songs;");
  // Every query reports the same SQLite message after the "Database error: " prefix.
  const std::string text = "Database error: no such table: songs";
  EXPECT_EQ(get_song_count(db_).error().message(), text);
  EXPECT_EQ(get_song_by_id(db_, 1).error().message(), text);
  EXPECT_EQ(get_song_versions(db_, 0).error().message(), text);
  EXPECT_EQ(increment_play_count(db_, 1).error().message(), text);
  EXPECT_EQ(get_all_songs_paginated(db_, 1, 0).error().message(), text);
}

} // namespace
} // namespace corvella::catalog
