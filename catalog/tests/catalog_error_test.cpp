#include "corvella/catalog/catalog_error.h"
#include "corvella/catalog/connection.h"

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

} // namespace
} // namespace corvella::catalog
