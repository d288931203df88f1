/*
 * Checks that one SongCount object, kept across a series of changes, returns the same number as
 * get_song_count after each step. The changes come both from this connection's imports and from a
 * second connection opened on the same catalog file.
 */
#include "corvella/catalog/song_count.h"

#include "corvella/catalog/song_queries.h"
#include "import_fixture.h"

#include <gtest/gtest.h>
#include <string>

namespace corvella::catalog {
namespace {

using testing::entry;
using testing::ImportTest;

using SongCountTest = ImportTest;

// The kept count agrees with a whole count through this connection's imports and other
// connections' inserts and deletes.
TEST_F(SongCountTest, AgreesWithAWholeCount) {
  Connection other = testing::open_catalog(path_);
  // One SongCount lives through every step, so each read must notice what earlier steps and the
  // other connection changed since its last read.
  SongCount kept;
  const struct {
    const char* what;
    void (*change)(Connection& own, Connection& other);
  } steps[] = {
      {"empty catalog", [](Connection&, Connection&) {}},
      {"imports here",
       [](Connection& own, Connection&) {
         ASSERT_TRUE(insert_songs_batch(
             own, std::vector<SongEntry>{entry("A", "B", "", "1"), entry("C", "D", "", "2")}));
       }},
      {"a file imported again",
       [](Connection& own, Connection&) {
         // Reuses path "1" with a code added, so the kept count must follow whatever a repeated
         // import does to the row count.
         ASSERT_TRUE(insert_songs_batch(own, std::vector<SongEntry>{entry("A", "B", "SC", "1")}));
       }},
      {"an insert elsewhere",
       [](Connection&, Connection& other) {
         ASSERT_TRUE(insert_songs_batch(other, std::vector<SongEntry>{entry("E", "F", "", "3")}));
       }},
      {"another import here",
       [](Connection& own, Connection&) {
         ASSERT_TRUE(insert_songs_batch(own, std::vector<SongEntry>{entry("G", "H", "", "4")}));
       }},
      {"deletes elsewhere",
       [](Connection&, Connection& other) {
         // Rows removed through the second connection never pass through this connection's
         // imports, yet the kept count must still drop.
         ASSERT_TRUE(other.exec("DELETE FROM songs WHERE id IN (1, 4)"));
       }},
      {"nothing changed", [](Connection&, Connection&) {}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    step.change(db_, other);
    auto expected = get_song_count(db_);
    ASSERT_TRUE(expected.has_value());
    auto count = kept.get(db_);
    ASSERT_TRUE(count.has_value()) << count.error().message();
    EXPECT_EQ(*count, *expected);
    // A count read must not leave a transaction open on db_.
    EXPECT_TRUE(db_.autocommit());
  }
}

} // namespace
} // namespace corvella::catalog
