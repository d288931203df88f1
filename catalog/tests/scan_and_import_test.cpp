/*
 * Runs scan_and_import on real files in a temporary folder and checks its count, a missing folder
 * and a failing import. The count is of songs, not files: the .cdg beside its .mp3 joins that
 * entry and notes.txt is not accepted, so four files give 2.
 */
#include "corvella/catalog/scan_and_import.h"
#include "corvella/catalog/song_queries.h"
#include "scan_fixture.h"

#include <gtest/gtest.h>

namespace corvella::catalog {
namespace {

using testing::CatalogTest;
using testing::touch;

class ScanAndImportTest : public CatalogTest {};

TEST_F(ScanAndImportTest, ImportsEveryScannedFileAndCountsThem) {
  const auto lib = dir_.path() / "Lib";
  touch(lib / "Pop/SC1-2 - A - B.mp3");
  touch(lib / "Pop/SC1-2 - A - B.cdg");
  touch(lib / "ZM3-4 - A - B.mp4");
  touch(lib / "notes.txt");
  auto count = scan_and_import(db_, lib);
  ASSERT_TRUE(count.has_value()) << count.error().message();
  EXPECT_EQ(*count, 2u);
  EXPECT_EQ(get_song_count(db_), 2);
  // A second scan updates the same rows.
  auto again = scan_and_import(db_, lib);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(get_song_count(db_), 2);
}

TEST_F(ScanAndImportTest, MissingFolderImportsNothing) {
  auto count = scan_and_import(db_, dir_.path() / "nowhere");
  ASSERT_TRUE(count.has_value());
  EXPECT_EQ(*count, 0u);
  EXPECT_EQ(get_song_count(db_), 0);
}

TEST_F(ScanAndImportTest, ReturnsTheImportsError) {
  touch(dir_.path() / "Lib/A - B.mp3");
  // Without the songs table the import fails, and scan_and_import returns that Database error
  // instead of a count.
  exec("DROP TABLE songs");
  auto count = scan_and_import(db_, dir_.path() / "Lib");
  ASSERT_FALSE(count.has_value());
  EXPECT_EQ(count.error().kind, CatalogError::Kind::Database);
}

} // namespace
} // namespace corvella::catalog
