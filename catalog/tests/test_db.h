// Test fixture: a fresh catalog database file in a temporary folder of its own, removed at the
// end of the test.
#pragma once

#include "corvella/catalog/connection.h"
#include "corvella/catalog/schema.h"
#include "corvella/support/testing/temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace corvella::catalog::testing {

using support::testing::TempDir;

// Opens a connection to `path` and runs init_database on it; fails the test on error.
inline Connection open_catalog(const std::string& path) {
  auto db = Connection::open(path);
  EXPECT_TRUE(db.has_value()) << db.error().message();
  auto init = init_database(*db);
  EXPECT_TRUE(init.has_value()) << init.error().message();
  return std::move(*db);
}

// A test's catalog file with one open, initialised connection.
class CatalogTest : public ::testing::Test {
protected:
  CatalogTest() : path_(dir_.file("catalog.db")), db_(open_catalog(path_)) {}

  // Runs SQL that the test needs to succeed.
  void exec(const std::string& sql) {
    auto r = db_.exec(sql);
    ASSERT_TRUE(r.has_value()) << r.error().message();
  }

  TempDir dir_;
  std::string path_;
  Connection db_;
};

} // namespace corvella::catalog::testing
