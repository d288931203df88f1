#include "corvella/catalog/connection.h"

#include "corvella/catalog/song_queries.h"
#include "corvella/catalog/statement.h"
#include "test_db.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

namespace corvella::catalog {
namespace {

using testing::open_catalog;
using testing::TempDir;

void add_songs(Connection& db, const std::string& folder, int count) {
  for (int i = 0; i < count; ++i) {
    auto r = db.exec(fmt::format("INSERT INTO songs (artist, title, filename, filepath) VALUES "
                                 "('A', 'T', 'f', '{}/{}');",
                                 folder, i));
    ASSERT_TRUE(r.has_value()) << r.error().message();
  }
}

std::int64_t songs_in(Connection& db) {
  auto count = get_song_count(db);
  EXPECT_TRUE(count.has_value()) << count.error().message();
  return count.value_or(-1);
}

std::string integrity(Connection& db) {
  auto st = Statement::prepare(db, "PRAGMA integrity_check");
  EXPECT_TRUE(st.has_value());
  return st && st->step().value_or(false) ? st->text_at(0).value_or("?") : "?";
}

// A connection waits for a catalog another connection holds as long as its options say, then
// fails with the lock's timeout; a second connection, opened the usual way, waits for its own.
TEST(ConnectionTest, ALockedCatalogFailsAfterTheConnectionsBusyTimeout) {
  using std::chrono::milliseconds;
  TempDir dir;
  const std::string path = dir.file("catalog.db");
  Connection holder = open_catalog(path);
  ASSERT_TRUE(holder.exec("BEGIN IMMEDIATE").has_value());
  for (const milliseconds timeout : {milliseconds(0), milliseconds(150)}) {
    SCOPED_TRACE(timeout.count());
    auto waiter = Connection::open(path, ConnectionOptions{.busy_timeout = timeout});
    ASSERT_TRUE(waiter.has_value());
    const auto start = std::chrono::steady_clock::now();
    auto begun = waiter->exec("BEGIN IMMEDIATE");
    const auto waited =
        std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - start);
    ASSERT_FALSE(begun.has_value());
    EXPECT_TRUE(is_lock_timeout(begun.error())) << begun.error().message();
    fmt::print("busy timeout {} ms: gave up after {} ms\n", timeout.count(), waited.count());
    EXPECT_GE(waited, timeout);
    EXPECT_LT(waited, milliseconds(2500)) << "far past the timeout, near the default 5 s";
  }
  ASSERT_TRUE(holder.exec("COMMIT").has_value());
}

// A stop asked for from another thread ends the connection's work at once: a wait for a catalog
// another connection holds gives up, and a long statement is interrupted with nothing written.
TEST(ConnectionTest, AStopEndsAWaitForALockedCatalogAndARunningStatement) {
  using std::chrono::milliseconds;
  TempDir dir;
  const std::string path = dir.file("catalog.db");
  Connection holder = open_catalog(path);
  add_songs(holder, "Old", 3);
  const auto stopped_after = [&](const std::string& sql) {
    std::stop_source stop;
    auto stopping = Connection::open(path, ConnectionOptions{.stop = stop.get_token()});
    EXPECT_TRUE(stopping.has_value());
    std::atomic<bool> begun{false};
    std::thread stopper([&] {
      begun.wait(false); // the stop is asked as the statement begins
      stop.request_stop();
    });
    const auto start = std::chrono::steady_clock::now();
    begun = true;
    begun.notify_one();
    auto done = stopping->exec(sql);
    const auto took =
        std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - start);
    stopper.join();
    EXPECT_FALSE(done.has_value()) << sql;
    fmt::print("{}: ended {} ms after it began\n", sql, took.count());
    EXPECT_LT(took, milliseconds(2500)) << "far past the stop, near the default 5 s timeout";
  };
  ASSERT_TRUE(holder.exec("BEGIN IMMEDIATE").has_value());
  stopped_after("BEGIN IMMEDIATE");
  ASSERT_TRUE(holder.exec("COMMIT").has_value());
  // A statement that would run for minutes, then write.
  stopped_after("INSERT INTO songs (artist, title, filename, filepath) "
                "SELECT 'A', 'T', 'f', 'New/' || count(*) FROM "
                "(WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) "
                "SELECT i FROM n LIMIT 100000000000)");
  EXPECT_EQ(songs_in(holder), 3);
}

TEST(ConnectionTest, KnowsWhenItsFileWasRemovedOrReplaced) {
  TempDir dir;
  const std::string path = dir.file("catalog.db");
  Connection db = open_catalog(path);
  EXPECT_FALSE(db.file_replaced());
  std::filesystem::rename(path, path + ".moved");
  EXPECT_TRUE(db.file_replaced());
  std::filesystem::copy_file(path + ".moved", path);
  EXPECT_TRUE(db.file_replaced()) << "another file under the same name";
  std::filesystem::remove(path);
  std::filesystem::rename(path + ".moved", path);
  EXPECT_FALSE(db.file_replaced()) << "the same file back under its name";
  auto memory = Connection::open(":memory:");
  ASSERT_TRUE(memory.has_value());
  EXPECT_FALSE(memory->file_replaced());
}

// A catalog file removed while a connection is open on it, and a new one made at its path: the
// old connection goes on with the removed file without disturbing the new one, and closing it
// leaves the new file's write-ahead log alone.
TEST(ConnectionTest, AConnectionToARemovedFileLeavesTheNewFileWhole) {
  TempDir dir;
  const std::string path = dir.file("catalog.db");
  std::optional<Connection> removed(open_catalog(path));
  add_songs(*removed, "old", 3);
  ASSERT_TRUE(std::filesystem::remove(path));

  Connection fresh = open_catalog(path); // its rows stay in the log while it is open
  add_songs(fresh, "new", 2);
  add_songs(*removed, "old-more", 1);
  EXPECT_EQ(songs_in(*removed), 4);
  EXPECT_EQ(songs_in(fresh), 2);
  removed.reset();

  Connection later = open_catalog(path);
  EXPECT_EQ(songs_in(later), 2);
  add_songs(later, "later", 1);
  EXPECT_EQ(songs_in(fresh), 3);
  EXPECT_EQ(integrity(fresh), "ok");
}

} // namespace
} // namespace corvella::catalog
