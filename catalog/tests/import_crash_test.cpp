// An import process killed at random points leaves a catalog in which every song is found by
// search once it is opened again (with all its indexes), and which the next import leaves
// grouped as a whole-table regroup would.
#include "corvella/catalog/import.h"
#include "corvella/catalog/search.h"
#include "corvella/catalog/song_queries.h"
#include "corvella/catalog/statement.h"
#include "grouping_state.h"
#include "import_fixture.h"

#include <chrono>
#include <csignal>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace corvella::catalog {
namespace {

using testing::entry;

constexpr int kKills = 24;

// Bulk imports of new files, one after the other, until the process is killed. Every title holds
// the word "crashsong"; every eighth file is a second version of the one before it.
[[noreturn]] void import_until_killed(const std::string& path) {
  auto db = Connection::open(path);
  if (!db || !init_database(*db)) {
    _exit(2);
  }
  for (int batch = 0;; ++batch) {
    std::vector<SongEntry> entries;
    for (std::size_t i = 0; i < kBulkImportEntries + 24; ++i) {
      const std::size_t song = i - (i % 8 == 7 ? 1 : 0);
      entries.push_back(entry(fmt::format("Artist {}", song % 50),
                              fmt::format("Crashsong {} {}", batch, song), i % 2 == 0 ? "SC" : "ZM",
                              fmt::format("b{}/{}.mp3", batch, i)));
    }
    (void)insert_songs_batch(*db, entries);
  }
}

// The ids of every song row, and of every song that a search for "crashsong" finds.
struct Found {
  std::set<std::int64_t> rows;
  std::set<std::int64_t> searched;
};

Found found_in(Connection& db) {
  Found found;
  auto st = Statement::prepare(db, "SELECT id FROM songs");
  EXPECT_TRUE(st.has_value());
  for (std::int64_t id :
       collect_rows<std::int64_t>(*st, [](const Statement& s) { return s.int64_at(0); })) {
    found.rows.insert(id);
  }
  auto page = search(db, "crashsong", 1, -1);
  EXPECT_TRUE(page.has_value()) << page.error().message();
  if (page) {
    EXPECT_EQ(page->total_count, static_cast<std::int64_t>(found.rows.size()));
    for (const Song& song : page->songs) {
      found.searched.insert(song.id);
    }
  }
  return found;
}

// Waits until another connection has committed songs to the catalog at `path`, then `commits`
// more transactions, polling the catalog's data version; false when that takes longer than a
// deadline.
bool wait_for_commits(const std::string& path, int commits) {
  auto db = Connection::open(path);
  EXPECT_TRUE(db.has_value());
  auto version = Statement::prepare(*db, "PRAGMA data_version");
  auto songs = Statement::prepare(*db, "SELECT COUNT(*) FROM songs");
  EXPECT_TRUE(version.has_value() && songs.has_value());
  const auto read = [](Statement& st) {
    st.reset();
    const std::int64_t value = query_int64(st).value_or(-1);
    st.reset(); // no read left open
    return value;
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  bool has_songs = false;
  for (std::int64_t seen = read(*version); commits > 0;) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    if (const std::int64_t now = read(*version); now != seen) {
      seen = now;
      has_songs = has_songs || read(*songs) > 0;
      commits -= has_songs ? 1 : 0;
    } else {
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  }
  return true;
}

TEST(ImportCrashTest, EverySongOfAKilledImportIsFoundAfterReopening) {
  testing::TempDir dir;
  std::mt19937 rng(31);
  for (int kill = 0; kill < kKills; ++kill) {
    SCOPED_TRACE(kill);
    // A fresh catalog each time, made before the fork, and no connection of this process open on
    // it while forking.
    const std::string path = dir.file(fmt::format("crash-{}.db", kill));
    (void)testing::open_catalog(path);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      import_until_killed(path);
    }
    // Killed a little after one of its first commits with songs.
    const bool committed = wait_for_commits(path, 1 + static_cast<int>(rng() % 3));
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % 3000));
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(committed);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the import process ended by itself: " << status;

    Connection db = testing::open_catalog(path);
    const Found found = found_in(db);
    EXPECT_FALSE(found.rows.empty());
    EXPECT_EQ(found.searched, found.rows);
    auto checked = db.exec("INSERT INTO songs_fts(songs_fts, rank) VALUES('integrity-check', 1)");
    EXPECT_TRUE(checked.has_value()) << checked.error().message();

    // Indexes a killed bulk import had dropped are built again on opening.
    auto indexes =
        Statement::prepare(db, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND "
                               "name LIKE 'idx_%'");
    ASSERT_TRUE(indexes.has_value());
    EXPECT_EQ(query_int64(*indexes).value_or(-1), 7);
    indexes->reset();

    auto next = insert_songs_batch(db, std::vector<SongEntry>{});
    ASSERT_TRUE(next.has_value()) << next.error().message();
    EXPECT_TRUE(testing::grouped_as_whole_table(db));
  }
}

} // namespace
} // namespace corvella::catalog
