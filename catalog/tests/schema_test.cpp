/*
 * Tests that init_database builds the catalog schema in SQLite: its tables, indexes, FTS5 table,
 * full-text triggers and WAL journal mode. Each fixture test starts on a database that CatalogTest
 * has already initialised, and uses its db_, path_ and exec. The tests check that running init
 * again changes nothing and needs no write lock, that a dropped trigger comes back, and that an
 * existing update trigger is kept as stored. They also cover column defaults, uniqueness rules and
 * failures on read-only or mismatched files. The helpers strings and master_rows read query
 * results as text so whole result lists can be compared.
 */
#include "corvella/catalog/schema.h"

#include "corvella/catalog/statement.h"
#include "test_db.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace corvella::catalog {
namespace {

using testing::CatalogTest;
using testing::TempDir;

// Records a test failure if preparing fails, then returns column 0 of every row as text, in row
// order.
std::vector<std::string> strings(Connection& db, const std::string& sql) {
  auto st = Statement::prepare(db, sql);
  EXPECT_TRUE(st.has_value()) << st.error().message();
  return collect_rows<std::string>(*st, [](const Statement& s) { return s.text_at(0); });
}

// Gives one line per schema object as type|name|tbl_name|sql. ifnull matters because SQLite's ||
// yields NULL when any side is NULL, and automatic indexes have no sql. The fixed order lets two
// snapshots be compared element by element.
std::vector<std::string> master_rows(Connection& db) {
  return strings(db, "SELECT type || '|' || name || '|' || tbl_name || '|' || ifnull(sql, '') "
                     "FROM sqlite_master ORDER BY type, name");
}

// True when `text` has the shape of `pattern`, where 'd' stands for any decimal digit.
bool looks_like(std::string_view pattern, std::string_view text) {
  // Lengths must match first, so each 'd' stands for exactly one digit: "dd" does not match "123".
  if (pattern.size() != text.size()) {
    return false;
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Every other pattern character must match literally. For example, pattern "dd:d" matches
    // "12:7" but not "12-7".
    const bool ok = pattern[i] == 'd' ? (text[i] >= '0' && text[i] <= '9') : pattern[i] == text[i];
    if (!ok) {
      return false;
    }
  }
  return true;
}

using SchemaTest = CatalogTest;

TEST_F(SchemaTest, CreatesTablesIndexesFullTextTableAndTriggers) {
  // Leaves out FTS5's own songs_fts_* shadow tables and sqlite_sequence, which SQLite adds for
  // AUTOINCREMENT, so only the schema's declared tables remain.
  EXPECT_EQ(strings(db_, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                         "'songs_fts_%' AND name <> 'sqlite_sequence' ORDER BY name"),
            (std::vector<std::string>{"break_tracks", "manufacturer_pref", "regroups_owed",
                                      "song_versions", "songs", "songs_fts"}));
  // sql IS NOT NULL drops the automatic indexes behind UNIQUE and PRIMARY KEY. Ordering by rowid
  // checks the order in which the indexes were created.
  EXPECT_EQ(
      strings(db_, "SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT "
                   "NULL ORDER BY rowid"),
      (std::vector<std::string>{"idx_songs_artist", "idx_songs_title", "idx_songs_artist_title",
                                "idx_songs_filepath", "idx_songs_version_group",
                                "idx_versions_group", "idx_versions_song"}));
  EXPECT_EQ(strings(db_, "SELECT name FROM sqlite_master WHERE type = 'trigger' ORDER BY rowid"),
            (std::vector<std::string>{"songs_ai", "songs_ad", "songs_au"}));
  // The journal mode is stored in the file, so "wal" here shows that init switched it.
  EXPECT_EQ(strings(db_, "PRAGMA journal_mode"), std::vector<std::string>{"wal"});
}

TEST_F(SchemaTest, SongsColumnsAreInDeclarationOrder) {
  EXPECT_EQ(strings(db_, "SELECT name FROM pragma_table_info('songs') ORDER BY cid"),
            (std::vector<std::string>{"id", "artist", "title", "manufacturer_code", "disk_number",
                                      "track_number", "filename", "filepath", "format", "cdg_path",
                                      "file_size", "version_group_id", "is_default_version",
                                      "play_count", "date_added"}));
}

// A stored row makes sure a rerun on either a new or the same connection neither rebuilds nor
// empties tables that hold data. The sqlite_master text must stay identical.
TEST_F(SchemaTest, SecondRunChangesNothingEvenWithSongs) {
  exec("INSERT INTO songs (artist, title, filename, filepath) VALUES ('A', 'T', 'f', 'p');");
  const auto before = master_rows(db_);
  ASSERT_TRUE(init_database(db_).has_value());
  EXPECT_EQ(master_rows(db_), before);
  auto second = Connection::open(path_);
  ASSERT_TRUE(second.has_value());
  ASSERT_TRUE(init_database(*second).has_value());
  EXPECT_EQ(master_rows(*second), before);
  EXPECT_EQ(strings(db_, "SELECT title FROM songs"), std::vector<std::string>{"T"});
}

TEST_F(SchemaTest, MissingTriggerIsCreatedAgain) {
  // Only one trigger goes missing while every table exists, so init cannot decide from the tables
  // alone that the schema is complete.
  exec("DROP TRIGGER songs_au;");
  ASSERT_TRUE(init_database(db_).has_value());
  EXPECT_EQ(strings(db_, "SELECT name FROM sqlite_master WHERE name = 'songs_au'"),
            std::vector<std::string>{"songs_au"});
}

TEST_F(SchemaTest, TriggersKeepFullTextIndexInStep) {
  exec("INSERT INTO songs (artist, title, filename, filepath) "
       "VALUES ('Band', 'River Song', 'x.mp3', 'x.mp3');");
  // The full-text rowid follows songs.id, which is 1 for the first insert. It is cast to text
  // because strings reads text.
  EXPECT_EQ(strings(db_, "SELECT CAST(rowid AS TEXT) FROM songs_fts WHERE songs_fts MATCH "
                         "'river'"),
            std::vector<std::string>{"1"});
  // The update trigger must delete the old entry as well as add the new one; otherwise 'river'
  // would still match.
  exec("UPDATE songs SET title = 'Ocean Song' WHERE id = 1;");
  EXPECT_TRUE(strings(db_, "SELECT 'x' FROM songs_fts WHERE songs_fts MATCH 'river'").empty());
  EXPECT_EQ(strings(db_, "SELECT title FROM songs_fts WHERE songs_fts MATCH 'ocean'"),
            std::vector<std::string>{"Ocean Song"});
  exec("DELETE FROM songs WHERE id = 1;");
  EXPECT_TRUE(strings(db_, "SELECT 'x' FROM songs_fts WHERE songs_fts MATCH 'ocean'").empty());
}

// The full-text update trigger runs only for the columns the index holds.
TEST_F(SchemaTest, UpdateTriggerFiresOnlyForIndexedColumns) {
  exec("INSERT INTO songs (artist, title, filename, filepath) VALUES ('A', 'T', 'f', 'p');");
  const struct {
    const char* update;
    bool fires;
  } cases[] = {
      {"UPDATE songs SET artist = 'B'", true},
      {"UPDATE songs SET title = 'U'", true},
      {"UPDATE songs SET filename = 'g'", true},
      {"UPDATE songs SET play_count = play_count + 1", false},
      {"UPDATE songs SET version_group_id = 1, is_default_version = 0", false},
      {"UPDATE songs SET manufacturer_code = 'SC', file_size = 9", false},
  };
  for (const auto& c : cases) {
    std::vector<std::string> trace;
    // Tracing is installed for each case and removed before the check, so only that update's
    // statements are recorded. It must also be removed before trace, the context pointer, goes out
    // of scope.
    sqlite3_trace_v2(
        db_.handle(), SQLITE_TRACE_STMT,
        [](unsigned, void* context, void*, void* x) {
          // With SQLITE_TRACE_STMT, x is the statement text. For a trigger program it is a marker
          // such as "-- TRIGGER songs_au".
          static_cast<std::vector<std::string>*>(context)->push_back(static_cast<const char*>(x));
          return 0;
        },
        &trace);
    exec(c.update);
    sqlite3_trace_v2(db_.handle(), 0, nullptr, nullptr);
    const bool fired = std::any_of(trace.begin(), trace.end(),
                                   [](const std::string& s) { return s == "-- TRIGGER songs_au"; });
    EXPECT_EQ(fired, c.fires) << c.update;
  }
}

// A catalog whose update trigger an earlier build made to fire on every update keeps that
// trigger, and its index stays in step.
TEST_F(SchemaTest, EarlierUpdateTriggerIsKeptAndKeepsTheIndexInStep) {
  // This trigger has no column list, so it fires on any update of songs.
  const std::string earlier = "CREATE TRIGGER songs_au AFTER UPDATE ON songs BEGIN\n"
                              "    INSERT INTO songs_fts(songs_fts, rowid, artist, title, "
                              "filename)\n"
                              "    VALUES ('delete', old.id, old.artist, old.title, "
                              "old.filename);\n"
                              "    INSERT INTO songs_fts(rowid, artist, title, filename)\n"
                              "    VALUES (new.id, new.artist, new.title, new.filename);\n"
                              "END";
  exec("DROP TRIGGER songs_au;" + earlier + ";");
  // init finds a trigger named songs_au and leaves it; the stored SQL stays exactly as created.
  ASSERT_TRUE(init_database(db_).has_value());
  EXPECT_EQ(strings(db_, "SELECT sql FROM sqlite_master WHERE name = 'songs_au'"),
            std::vector<std::string>{earlier});
  // The updates to unindexed columns still rewrite the index through the older trigger. The title
  // change must then leave only "Ocean" searchable.
  exec("INSERT INTO songs (artist, title, filename, filepath) VALUES ('A', 'River', 'f', 'p');"
       "UPDATE songs SET play_count = 3, version_group_id = 1;"
       "UPDATE songs SET title = 'Ocean';");
  EXPECT_TRUE(strings(db_, "SELECT 'x' FROM songs_fts WHERE songs_fts MATCH 'river'").empty());
  EXPECT_EQ(strings(db_, "SELECT title FROM songs_fts WHERE songs_fts MATCH 'ocean'"),
            std::vector<std::string>{"Ocean"});
  // FTS5's integrity-check errors when the index disagrees with its content; a rank of 1 also
  // compares it with the content table.
  exec("INSERT INTO songs_fts(songs_fts, rank) VALUES('integrity-check', 1);");
}

// On a complete schema every statement of init_database only reads, so it runs while another
// connection holds the write lock, without waiting.
TEST_F(SchemaTest, CompleteSchemaNeedsNoWriteLock) {
  // The transaction is left open, so db_ holds the write lock while the other connection runs
  // init.
  exec("BEGIN IMMEDIATE; INSERT INTO songs (filename, filepath) VALUES ('f', 'p');");
  auto other = Connection::open(path_);
  ASSERT_TRUE(other.has_value());
  // A zero timeout makes any lock wait fail at once instead of retrying.
  sqlite3_busy_timeout(other->handle(), 0);
  auto r = init_database(*other);
  EXPECT_TRUE(r.has_value()) << r.error().message();
  // A missing part does need the lock.
  exec("COMMIT; DROP TRIGGER songs_ai; BEGIN IMMEDIATE; DELETE FROM songs;");
  // The dropped trigger must be created, which needs the write lock that db_ holds again.
  auto missing = init_database(*other);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message(), "Database error: database is locked");
  // Ends db_'s transaction and undoes only the DELETE. The DROP TRIGGER committed earlier, outside
  // any transaction.
  exec("ROLLBACK;");
}

TEST_F(SchemaTest, DefaultsFillDateAddedAndDefaultFlag) {
  exec("INSERT INTO songs (filename, filepath) VALUES ('f', 'p');");
  const auto rows = strings(db_, "SELECT date_added || '|' || is_default_version || '|' || "
                                 "play_count || '|' || version_group_id FROM songs");
  ASSERT_EQ(rows.size(), 1u);
  // The pattern checks the text form of date_added and that the other three columns default to 0.
  EXPECT_TRUE(looks_like("dddd-dd-dd dd:dd:dd|0|0|0", rows[0])) << rows[0];
  // strftime('%s') gives seconds since the epoch, and both sides use UTC. A gap under 60 seconds
  // shows date_added defaults to the current time.
  EXPECT_EQ(strings(db_, "SELECT CAST(abs(strftime('%s', 'now') - strftime('%s', date_added)) "
                         "< 60 AS TEXT) FROM songs"),
            std::vector<std::string>{"1"});
}

TEST_F(SchemaTest, FilepathIsUniqueButSongVersionsAcceptRepeatedSongIds) {
  exec("INSERT INTO songs (filename, filepath) VALUES ('f', 'p');");
  auto dup = db_.exec("INSERT INTO songs (filename, filepath) VALUES ('g', 'p');");
  ASSERT_FALSE(dup.has_value());
  EXPECT_EQ(dup.error().message(), "Database error: UNIQUE constraint failed: songs.filepath");
  // Both rows repeat the same song_id and filepath, and both are accepted.
  exec("INSERT INTO song_versions (version_group_id, song_id, filename, filepath) "
       "VALUES (1, 1, 'f', 'p'), (1, 1, 'f', 'p');");
  EXPECT_EQ(strings(db_, "SELECT CAST(COUNT(*) AS TEXT) FROM song_versions"),
            std::vector<std::string>{"2"});
}

TEST(SchemaFailureTest, ReadOnlyFileFailsWithDatabaseError) {
  TempDir dir;
  const std::string path = dir.file("ro.db");
  {
    // The inner block closes this connection before the file is reopened read-only.
    auto db = Connection::open(path);
    ASSERT_TRUE(db.has_value());
    ASSERT_TRUE(db->exec("CREATE TABLE other (x);").has_value());
  }
  auto db = Connection::open("file:" + path + "?mode=ro");
  ASSERT_TRUE(db.has_value());
  // The file lacks the catalog tables, so init must write, and the read-only connection refuses
  // it.
  auto r = init_database(*db);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, CatalogError::Kind::Database);
  // An rfind at position 0 returns 0 only when the message starts with the prefix.
  EXPECT_EQ(r.error().message().rfind("Database error: ", 0), 0u) << r.error().message();
}

TEST(SchemaFailureTest, TableWithOtherColumnsIsLeftAndLaterStatementFails) {
  TempDir dir;
  auto db = Connection::open(dir.file("odd.db"));
  ASSERT_TRUE(db.has_value());
  ASSERT_TRUE(db->exec("CREATE TABLE songs (id INTEGER PRIMARY KEY, name TEXT);").has_value());
  // The existing songs table is kept with its own columns. The first statement that names artist
  // then fails.
  auto r = init_database(*db);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "Database error: no such column: artist");
  // Statements before the failing one stay applied.
  EXPECT_EQ(strings(*db, "SELECT name FROM sqlite_master WHERE name = 'manufacturer_pref'"),
            std::vector<std::string>{"manufacturer_pref"});
}

} // namespace
} // namespace corvella::catalog
