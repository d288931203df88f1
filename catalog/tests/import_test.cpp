/*
 * Tests of insert_songs_batch on the fixture's catalog, each comparing the songs and song_versions
 * tables (through groupings(), versions() and text()) with the state the import should leave. Rows
 * are matched by filepath. Only rows with exactly the same artist and a non-empty title form a
 * group, and only when there are at least two of them. The group takes its smallest id, and its
 * default comes from the manufacturer ranking. Re-imports keep ids, play counts, dates and groups.
 * Batches of kBulkImportEntries or more must leave triggers, indexes and the full-text index as a
 * small batch does. On failure, the import leaves the connection in autocommit and keeps earlier
 * work as the failure tests show.
 */
#include "corvella/catalog/import.h"

#include "corvella/catalog/manufacturer_pref.h"
#include "corvella/catalog/schema.h"
#include "corvella/catalog/search.h"
#include "corvella/catalog/song_queries.h"
#include "import_fixture.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace corvella::catalog {
namespace {

using testing::entry;
using testing::Grouping;
using testing::ImportTest;

// Neither file shares its key with another, so both stay ungrouped.
TEST_F(ImportTest, NewFilesStartUngroupedAsDefaultsAndAreSearchable) {
  SongEntry cdg = entry("River Band", "Flow", "SC", "Pop/SC100-01 - River Band - Flow.mp3");
  cdg.cdg_path = "Pop/SC100-01 - River Band - Flow.cdg";
  import({cdg, entry("", "Only Title", "", "Only Title.avi")});
  // Group 0 means ungrouped, and an ungrouped song is still flagged as its own default.
  EXPECT_EQ(groupings(), (std::vector<Grouping>{{1, 0, true}, {2, 0, true}}));
  auto song = get_song_by_id(db_, 1);
  ASSERT_TRUE(song.has_value() && song->has_value());
  EXPECT_EQ((*song)->cdg_path, cdg.cdg_path);
  EXPECT_EQ((*song)->play_count, 0);
  // Cast to text because text() reads column 0 as text; it shows the entry's file size was stored.
  EXPECT_EQ(text("SELECT CAST(file_size AS TEXT) FROM songs WHERE id = 1"), "1234");
  // The three song triggers are in place after an import.
  EXPECT_EQ(text("SELECT name FROM sqlite_master WHERE type = 'trigger' ORDER BY name"),
            "songs_ad,songs_ai,songs_au");
  // The lower-case query finds the capitalised artist "River Band".
  auto found = search(db_, "river", 1, 10);
  ASSERT_TRUE(found.has_value()) << found.error().message();
  ASSERT_EQ(found->songs.size(), 1u);
  EXPECT_EQ(found->songs[0].title, "Flow");
}

// Id 2 sits between the two members, so the group is the smallest member id (1), not a run of
// consecutive rows.
TEST_F(ImportTest, SameArtistAndTitleFormOneGroupUnderTheSmallestId) {
  import({entry("A", "Song", "SC", "1.mp3"), entry("Other", "Thing", "", "2.mp3"),
          entry("A", "Song", "ZM", "3.mp3")});
  EXPECT_EQ(groupings(), (std::vector<Grouping>{{1, 1, true}, {2, 0, true}, {3, 1, false}}));
  // Only grouped songs get song_versions rows, so Other/Thing (id 2) has none.
  EXPECT_EQ(versions(), (std::vector<Grouping>{{1, 1, true}, {3, 1, false}}));
}

// Importing the same list again matches each file by filepath and updates it in place, so no new
// ids appear.
TEST_F(ImportTest, ReimportKeepsIdsPlayCountsDatesAndOneVersionRowPerMember) {
  const std::vector<SongEntry> list = {entry("A", "Song", "SC", "1.mp3"),
                                       entry("A", "Song", "ZM", "2.mp3"),
                                       entry("B", "Solo", "", "3.mp3")};
  import(list);
  // Set by hand so that the check further down shows the re-import left them alone.
  exec("UPDATE songs SET play_count = 7, date_added = '2020-01-01 00:00:00' WHERE id = 2;");
  const auto before_groups = groupings();
  const auto before_versions = versions();
  import(list);
  EXPECT_EQ(get_song_count(db_), 3);
  EXPECT_EQ(groupings(), before_groups);
  EXPECT_EQ(versions(), before_versions);
  EXPECT_EQ(text("SELECT play_count || '|' || date_added FROM songs WHERE id = 2"),
            "7|2020-01-01 00:00:00");
}

// Re-importing 2.mp3 with new fields updates the row but keeps it in group 1 and not the default.
TEST_F(ImportTest, ReimportReplacesFileFieldsButKeepsGroupAndFlag) {
  import({entry("A", "Song", "SC", "1.mp3"), entry("A", "Song", "ZM", "2.mp3")});
  SongEntry changed = entry("A", "Song", "SF", "2.mp3");
  changed.file_size = 99;
  changed.format = "mp4";
  changed.cdg_path = "2.cdg";
  import({changed});
  auto song = get_song_by_id(db_, 2);
  ASSERT_TRUE(song.has_value() && song->has_value());
  EXPECT_EQ((*song)->manufacturer_code, "SF");
  EXPECT_EQ((*song)->format, "mp4");
  EXPECT_EQ((*song)->cdg_path, "2.cdg");
  EXPECT_EQ((*song)->version_group_id, 1);
  EXPECT_FALSE((*song)->is_default_version);
  // The member's song_versions row takes the new manufacturer code too.
  EXPECT_EQ(text("SELECT manufacturer_code FROM song_versions WHERE song_id = 2"), "SF");
}

// Keys compare exactly: "A" and "a", and "Song" and "song", differ, so each key has a single row.
TEST_F(ImportTest, LetterCaseDifferencesFormNoGroup) {
  import({entry("A", "Song", "", "1.mp3"), entry("a", "Song", "", "2.mp3"),
          entry("A", "song", "", "3.mp3")});
  EXPECT_EQ(groupings(), (std::vector<Grouping>{{1, 0, true}, {2, 0, true}, {3, 0, true}}));
  EXPECT_TRUE(versions().empty());
}

// Rows 1 to 4 share artist and title, but their titles are empty, so they never group. Rows 5 and
// 6 have an empty artist and a title, and they group under 5.
TEST_F(ImportTest, SongsWithEmptyTitleFormNoGroup) {
  // Names made of a label code only give an empty artist and title.
  import({entry("", "", "SC", "SC1-1.mp3"), entry("", "", "SC", "SC1-2.mp3"),
          entry("X", "", "ZM", "a.mp3"), entry("X", "", "ZM", "b.mp3"),
          entry("", "Title", "", "c.mp3"), entry("", "Title", "", "d.mp3")});
  EXPECT_EQ(
      groupings(),
      (std::vector<Grouping>{
          {1, 0, true}, {2, 0, true}, {3, 0, true}, {4, 0, true}, {5, 5, true}, {6, 5, false}}));
}

// The later import adds id 3 to group 1 without moving the default. Its version row follows the
// others in row order.
TEST_F(ImportTest, LaterVersionJoinsTheExistingGroup) {
  import({entry("A", "Song", "SC", "1.mp3"), entry("A", "Song", "ZM", "2.mp3")});
  import({entry("A", "Song", "SF", "3.mp3")});
  EXPECT_EQ(groupings(), (std::vector<Grouping>{{1, 1, true}, {2, 1, false}, {3, 1, false}}));
  EXPECT_EQ(versions(), (std::vector<Grouping>{{1, 1, true}, {2, 1, false}, {3, 1, false}}));
}

// The ranking puts ZM (1) before SC (2), so id 2 is the default though it is the larger id. XX and
// YY are both unranked, so they tie and the earlier id 3 stays the default.
TEST_F(ImportTest, DefaultFollowsTheRankingWhateverTheIds) {
  const std::vector<std::pair<std::string, std::int64_t>> zm_first = {{"ZM", 1}, {"SC", 2}};
  ASSERT_TRUE(set_manufacturer_prefs(db_, zm_first).has_value());
  import({entry("A", "Song", "SC", "1.mp3"), entry("A", "Song", "ZM", "2.mp3"),
          entry("B", "Song", "XX", "3.mp3"), entry("B", "Song", "YY", "4.mp3")});
  EXPECT_EQ(groupings(),
            (std::vector<Grouping>{{1, 1, false}, {2, 1, true}, {3, 3, true}, {4, 3, false}}));
}

// Only SC is ranked. Ids 2 and 3 tie, and only a strictly better rank replaces the current choice,
// so 2 wins.
TEST_F(ImportTest, EqualRankKeepsTheEarlierMember) {
  const std::vector<std::pair<std::string, std::int64_t>> ranking = {{"SC", 1}};
  ASSERT_TRUE(set_manufacturer_prefs(db_, ranking).has_value());
  import({entry("A", "Song", "ZM", "1.mp3"), entry("A", "Song", "SC", "2.mp3"),
          entry("A", "Song", "SC", "3.mp3")});
  EXPECT_EQ(groupings(), (std::vector<Grouping>{{1, 1, false}, {2, 1, true}, {3, 1, false}}));
}

// "zm" does not equal "ZM", so no code is ranked and the earlier id 1 stays the default.
TEST_F(ImportTest, LowerCaseRankingEntryNeverMatches) {
  const std::vector<std::pair<std::string, std::int64_t>> ranking = {{"zm", 1}};
  ASSERT_TRUE(set_manufacturer_prefs(db_, ranking).has_value());
  import({entry("A", "Song", "SC", "1.mp3"), entry("A", "Song", "ZM", "2.mp3")});
  EXPECT_EQ(groupings(), (std::vector<Grouping>{{1, 1, true}, {2, 1, false}}));
}

// Both entries share one filepath, so one row is left, and it carries the second entry's fields.
TEST_F(ImportTest, RepeatedFilepathInOneBatchKeepsTheSecondEntry) {
  import({entry("A", "First", "SC", "same.mp3"), entry("B", "Second", "ZM", "same.mp3")});
  auto all = get_all_songs_paginated(db_, -1, 0);
  ASSERT_TRUE(all.has_value());
  ASSERT_EQ(all->size(), 1u);
  EXPECT_EQ((*all)[0].artist, "B");
  EXPECT_EQ((*all)[0].title, "Second");
  EXPECT_EQ((*all)[0].manufacturer_code, "ZM");
}

// Rows inserted by SQL skip grouping, and an empty import regroups no key, so all four stay
// ungrouped.
TEST_F(ImportTest, ABatchRegroupsOnlyTheGroupsOfItsRows) {
  // Rows written by hand: two pairs that an import would group.
  exec("INSERT INTO songs (artist, title, filename, filepath) VALUES "
       "('A', 'T', 'x', 'x'), ('A', 'T', 'y', 'y'), ('B', 'U', 'z', 'z'), ('B', 'U', 'w', 'w');");
  import({});
  // The default flag of 0 on the hand-written rows shows that no whole-table pass ran.
  EXPECT_EQ(groupings(),
            (std::vector<Grouping>{{1, 0, false}, {2, 0, false}, {3, 0, false}, {4, 0, false}}));
  import({entry("A", "T", "SC", "v.mp3")});
  EXPECT_EQ(groupings(),
            (std::vector<Grouping>{
                {1, 1, true}, {2, 1, false}, {3, 0, false}, {4, 0, false}, {5, 1, false}}));
  // The version rows are written in member id order 1, 2, 5, with the smallest id as the default.
  EXPECT_EQ(versions(), (std::vector<Grouping>{{1, 1, true}, {2, 1, false}, {5, 1, false}}));
}

// File 1 leaves key A/Song. Rows 2 and 3 regroup under their new smallest id 2, and 2 becomes the
// default.
TEST_F(ImportTest, ARowThatChangesItsNameLeavesItsOldGroup) {
  import({entry("A", "Song", "SC", "1.mp3"), entry("A", "Song", "ZM", "2.mp3"),
          entry("A", "Song", "SF", "3.mp3")});
  // File 1 now reads as another song: the group it leaves is formed again under id 2.
  import({entry("A", "Other", "SC", "1.mp3")});
  // groupings() queries again on each call; index 1 is id 2.
  EXPECT_EQ(groupings()[1], (Grouping{2, 2, true}));
  EXPECT_EQ(groupings()[2], (Grouping{3, 2, false}));
  EXPECT_EQ(text("SELECT song_id || ':' || is_default FROM song_versions "
                 "WHERE version_group_id = 2 ORDER BY id"),
            "2:1,3:0");
}

// What every import leaves behind, small or bulk: the full-text index in step with the table, the
// three triggers and the indexes in place, one song_versions row per member carrying the
// member's fields.
TEST_F(ImportTest, ImportLeavesIndexTriggersAndVersionRowsInStep) {
  // Runs twice. The second pass pads the batch past kBulkImportEntries entries, so both the small
  // and the bulk import must leave the same state.
  for (const std::size_t filler : {std::size_t{0}, kBulkImportEntries}) {
    SCOPED_TRACE(filler);
    import({entry("A", "Song", "SC", "Pop/1.mp3"), entry("A", "Song", "ZM", "Pop/2.mp3"),
            entry("C", "Solo", "", "Pop/4.mp3")});
    // Rock/Three.mp3 is new and joins A/Song. Pop/4.mp3 is renamed from C/Solo to Brook/Renamed.
    std::vector<SongEntry> batch = {entry("A", "Song", "SF", "Rock/Three.mp3"),
                                    entry("Brook", "Renamed", "", "Pop/4.mp3")};
    for (std::size_t i = 0; i < filler; ++i) {
      batch.push_back(entry("Filler", std::to_string(i), "", "Fill/" + std::to_string(i)));
    }
    import(batch);
    // The FTS5 integrity-check command makes this insert fail when the index does not match the
    // table.
    auto checked = db_.exec("INSERT INTO songs_fts(songs_fts, rank) VALUES('integrity-check', 1)");
    EXPECT_TRUE(checked.has_value()) << checked.error().message();
    // "solo" finds nothing, so the renamed row's old words are gone from the index.
    EXPECT_EQ(search(db_, "solo", 1, 10)->total_count, 0);
    EXPECT_EQ(search(db_, "brook renamed", 1, 10)->total_count, 1);
    EXPECT_EQ(search(db_, "three", 1, 10)->total_count, 1);
    EXPECT_EQ(text("SELECT name FROM sqlite_master WHERE type = 'trigger' ORDER BY name"),
              "songs_ad,songs_ai,songs_au");
    EXPECT_EQ(text("SELECT group_concat(name || ' ' || sql, '; ') FROM (SELECT name, sql FROM "
                   "sqlite_master WHERE type = 'index' AND name LIKE 'idx_songs_%' ORDER BY name)"),
              "idx_songs_artist CREATE INDEX idx_songs_artist ON songs(artist); "
              "idx_songs_artist_title CREATE INDEX idx_songs_artist_title ON songs(artist, title); "
              "idx_songs_filepath CREATE INDEX idx_songs_filepath ON songs(filepath); "
              "idx_songs_title CREATE INDEX idx_songs_title ON songs(title); "
              "idx_songs_version_group CREATE INDEX idx_songs_version_group ON "
              "songs(version_group_id)");
    // Pop/4.mp3 kept id 3, and Rock/Three.mp3 got id 4. Disk, track and filename are the ones
    // entry() derives.
    EXPECT_EQ(text("SELECT group_concat(version_group_id || ':' || song_id || ':' || "
                   "manufacturer_code || ':' || disk_number || ':' || track_number || ':' || "
                   "filename || ':' || filepath || ':' || is_default, ' ') FROM song_versions"),
              "1:1:SC:100:01:1.mp3:Pop/1.mp3:1 1:2:ZM:100:01:2.mp3:Pop/2.mp3:0 "
              "1:4:SF:100:01:Three.mp3:Rock/Three.mp3:0");
    // Emptying sqlite_sequence restarts the ids at 1 for the second pass, and 'rebuild' empties
    // the full-text index to match.
    exec("DELETE FROM songs; DELETE FROM song_versions; DELETE FROM sqlite_sequence;"
         "INSERT INTO songs_fts(songs_fts) VALUES('rebuild');");
  }
}

// Each time a bulk import commits, holding the write lock, a new connection's init_database runs
// without waiting; and a writer on another connection gets its turn and keeps its change.
TEST_F(ImportTest, ConnectionsBesideABulkImportKeepWorking) {
  import({entry("A", "Song", "SC", "1.mp3")});
  // State shared with the commit hook, which runs on this thread at each commit of db_.
  struct Beside {
    std::string path;
    int commits = 0;
    // Starts as success; the hook's condition stores only the first failure.
    std::expected<void, CatalogError> init; // the first failure, if any
    // Set by the writer thread; it is read only after the join.
    std::optional<std::expected<void, CatalogError>> write;
    std::thread writer;
  } beside{path_, 0, {}, {}, {}};
  // SQLite calls the hook just before each commit on db_ completes. Returning 0 lets the commit go
  // ahead.
  sqlite3_commit_hook(
      db_.handle(),
      [](void* context) {
        auto& b = *static_cast<Beside*>(context);
        auto other = Connection::open(b.path);
        // A busy timeout of 0 makes init_database fail at once if it would have to wait for a
        // lock.
        sqlite3_busy_timeout(other->handle(), 0);
        if (auto init = init_database(*other); !init && b.init) {
          b.init = init;
        }
        // The writer thread starts only once, at the first commit. Its play-count increment on
        // song 1 must succeed beside the import.
        if (b.commits++ == 0) {
          b.writer = std::thread([&b] {
            auto writer = Connection::open(b.path);
            b.write = increment_play_count(*writer, 1);
          });
        }
        return 0;
      },
      &beside);
  std::vector<SongEntry> batch;
  for (std::size_t i = 0; i < kBulkImportEntries; ++i) {
    batch.push_back(entry("Bulk", std::to_string(i), "", "Bulk/" + std::to_string(i)));
  }
  // Joining song 1's group comes in a later transaction, so the import commits more than once.
  batch.push_back(entry("A", "Song", "ZM", "2.mp3")); // a group to form, in a later transaction
  import(batch);
  // The hook is removed before the join, so nothing else calls into beside.
  sqlite3_commit_hook(db_.handle(), nullptr, nullptr);
  ASSERT_TRUE(beside.writer.joinable());
  beside.writer.join();
  EXPECT_GT(beside.commits, 1);
  EXPECT_TRUE(beside.init.has_value()) << beside.init.error().message();
  ASSERT_TRUE(beside.write.has_value());
  EXPECT_TRUE(beside.write->has_value()) << beside.write->error().message();
  // A play count of 1 shows that the writer's change survived the import's later transactions.
  EXPECT_EQ(text("SELECT CAST(play_count AS TEXT) FROM songs WHERE id = 1"), "1");
}

// A catalog without a file of its own (in memory, or a temporary database) keeps its indexes
// through a bulk import too.
TEST(ImportWithoutFileTest, BulkImportLeavesEveryIndexInPlace) {
  // ":memory:" and "" are SQLite's names for an in-memory and a temporary database.
  for (const std::string path : {":memory:", ""}) {
    SCOPED_TRACE(path);
    Connection db = testing::open_catalog(path);
    std::vector<SongEntry> batch;
    for (std::size_t i = 0; i < kBulkImportEntries; ++i) {
      batch.push_back(entry("Bulk", std::to_string(i), "", "Bulk/" + std::to_string(i)));
    }
    auto imported = insert_songs_batch(db, batch);
    ASSERT_TRUE(imported.has_value()) << imported.error().message();
    auto st = Statement::prepare(db, "SELECT COUNT(*) FROM sqlite_master "
                                     "WHERE type = 'index' AND name LIKE 'idx_songs_%'");
    ASSERT_TRUE(st.has_value()) << st.error().message();
    // Five indexes, the same idx_songs_ set the in-step test lists.
    EXPECT_EQ(query_int64(*st).value_or(-1), 5);
  }
}

// ---------------------------------------------------------------------------------------------
// Failure paths.

TEST_F(ImportTest, FailedUpsertKeepsTheCatalogAsItWas) {
  import({entry("A", "Song", "SC", "1.mp3")});
  // The trigger aborts on the second entry, after the first entry of the same batch has been
  // written.
  exec("CREATE TRIGGER refuse BEFORE INSERT ON songs WHEN new.title = 'Boom' "
       "BEGIN SELECT RAISE(ABORT, 'boom refused'); END;");
  auto r = insert_songs_batch(db_, std::vector<SongEntry>{entry("A", "Song", "ZM", "2.mp3"),
                                                          entry("B", "Boom", "", "3.mp3")});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "Database error: boom refused");
  // Autocommit means no transaction is left open on the connection.
  EXPECT_TRUE(db_.autocommit());
  EXPECT_EQ(groupings(), (std::vector<Grouping>{{1, 0, true}}));
  EXPECT_EQ(search(db_, "song", 1, 10)->total_count, 1);
  // '_' in LIKE matches one character, so this lists songs_ad, songs_ai and songs_au.
  EXPECT_EQ(text("SELECT name FROM sqlite_master WHERE name LIKE 'songs_a_' ORDER BY name"),
            "songs_ad,songs_ai,songs_au");
}

TEST_F(ImportTest, FailedRegroupingKeepsTheUpsertsAndTheOldGroups) {
  import({entry("A", "Song", "SC", "1.mp3")});
  // Only song_versions inserts are refused, and those happen only while regrouping.
  exec("CREATE TRIGGER refuse BEFORE INSERT ON song_versions "
       "BEGIN SELECT RAISE(ABORT, 'versions refused'); END;");
  auto r = insert_songs_batch(db_, std::vector<SongEntry>{entry("A", "Song", "ZM", "2.mp3")});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "Database error: versions refused");
  EXPECT_TRUE(db_.autocommit());
  // Song 2's upsert stays, but both songs keep their old, ungrouped state, so the failed
  // regrouping was undone apart from the upserts.
  EXPECT_EQ(groupings(), (std::vector<Grouping>{{1, 0, true}, {2, 0, true}}));
  EXPECT_TRUE(versions().empty());
}

// A COMMIT that fails while the transaction stays open (a deferred foreign-key violation) must
// not leave the borrowed connection inside the transaction.
TEST_F(ImportTest, FailedCommitRollsBackAndLeavesAutocommit) {
  import({entry("A", "Song", "SC", "1.mp3")});
  // The trigger fires when grouping sets version_group_id and inserts an orphan child row. The
  // deferred key makes the violation show only at COMMIT.
  exec("PRAGMA foreign_keys = ON;"
       "CREATE TABLE parent (id INTEGER PRIMARY KEY);"
       "CREATE TABLE child (p INTEGER REFERENCES parent(id) DEFERRABLE INITIALLY DEFERRED);"
       "CREATE TRIGGER orphan AFTER UPDATE OF version_group_id ON songs "
       "BEGIN INSERT INTO child VALUES (99); END;");
  auto r = insert_songs_batch(db_, std::vector<SongEntry>{entry("A", "Song", "ZM", "2.mp3")});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "Database error: FOREIGN KEY constraint failed");
  EXPECT_TRUE(db_.autocommit());
  // A one-file import is one write transaction: the failed COMMIT undoes all of it.
  EXPECT_EQ(groupings(), (std::vector<Grouping>{{1, 0, true}}));
  // An empty child table shows the trigger's insert was rolled back with the rest.
  EXPECT_EQ(text("SELECT CAST(COUNT(*) AS TEXT) FROM child"), "0");
  // A later write on the same connection succeeds, so no transaction is left holding it.
  ASSERT_TRUE(increment_play_count(db_, 1).has_value());
  EXPECT_EQ(text("SELECT CAST(play_count AS TEXT) FROM songs WHERE id = 1"), "1");
}

TEST_F(ImportTest, OpenTransactionMakesTheImportFail) {
  // With a transaction already open, the import's own BEGIN fails. The ROLLBACK below closes the
  // transaction the test opened.
  exec("BEGIN;");
  auto r = insert_songs_batch(db_, std::vector<SongEntry>{entry("A", "Song", "SC", "1.mp3")});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "Database error: cannot start a transaction within a transaction");
  exec("ROLLBACK;");
}

} // namespace
} // namespace corvella::catalog
