/*
 * Tests CatalogError: the prefix each kind puts before its wrapped text, and that a failing SQLite
 * statement run through Connection::exec becomes a Database error carrying SQLite's message. It
 * also tests that is_lock_timeout accepts a real busy failure from a connection whose wait gave
 * up, but not an unrelated database error nor an I/O error whose text mentions a lock.
 */
#include "corvella/catalog/catalog_error.h"

#include "corvella/catalog/connection.h"
#include "corvella/support/testing/temp_dir.h"

#include <gtest/gtest.h>

namespace corvella::catalog {
namespace {

TEST(CatalogErrorTest, EachKindShowsItsPrefixBeforeTheWrappedText) {
  const struct {
    CatalogError error;
    const char* text;
  } cases[] = {
      {CatalogError::io("No such file"), "I/O error: No such file"},
      {CatalogError::database("disk I/O error"), "Database error: disk I/O error"},
      {CatalogError::directory_walk("loop"), "Directory walk error: loop"},
      {CatalogError::zip("bad header"), "ZIP error: bad header"},
      {CatalogError::not_initialized("db"), "Not initialized: db"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.message(), c.text);
  }
}

TEST(CatalogErrorTest, FailedStatementCarriesSqliteMessage) {
  auto db = Connection::open(":memory:");
  ASSERT_TRUE(db.has_value());
  auto r = db->exec("SELECT * FROM nowhere;");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, CatalogError::Kind::Database);
  EXPECT_EQ(r.error().message(), "Database error: no such table: nowhere");
}

TEST(CatalogErrorTest, OnlyALockWaitThatRanOutIsALockTimeout) {
  support::testing::TempDir dir;
  auto holder = Connection::open(dir.file("catalog.db"));
  auto waiter = Connection::open(dir.file("catalog.db"));
  ASSERT_TRUE(holder && waiter);
  ASSERT_TRUE(holder->exec("CREATE TABLE t (x); BEGIN IMMEDIATE; INSERT INTO t VALUES (1);"));
  // Removing the busy handler makes the waiter fail at once instead of waiting, while holder keeps
  // its write transaction open.
  sqlite3_busy_handler(waiter->handle(), nullptr, nullptr); // gives up at once
  auto locked = waiter->exec("BEGIN IMMEDIATE");
  ASSERT_FALSE(locked.has_value());
  EXPECT_TRUE(is_lock_timeout(locked.error())) << locked.error().message();
  EXPECT_FALSE(is_lock_timeout(CatalogError::database("no such table: songs")));
  // Matching text alone is not enough: an io error that says "database is locked" is not a lock
  // timeout.
  EXPECT_FALSE(is_lock_timeout(CatalogError::io("database is locked")));
}

} // namespace
} // namespace corvella::catalog
