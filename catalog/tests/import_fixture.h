// Helpers for import and version-group tests: scanned entries built in code and compact views
// of the songs and song_versions tables.
#pragma once

#include "corvella/catalog/import.h"
#include "corvella/catalog/saved_folder.h"
#include "corvella/catalog/statement.h"
#include "test_db.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace corvella::catalog::testing {

// Builds a scanned entry. Disk and track are "100" and "01" only when the code is non-empty, and
// empty otherwise. The filename is what follows the last '/', so "Rock/Three.mp3" gives
// "Three.mp3". With no slash, rfind returns npos and npos + 1 wraps to 0, so the filename is the
// whole path. The format and the file size of 1234 are the same for every entry.
inline SongEntry entry(const std::string& artist, const std::string& title, const std::string& code,
                       const std::string& filepath) {
  SongEntry e;
  e.artist = artist;
  e.title = title;
  e.manufacturer_code = code;
  e.disk_number = code.empty() ? "" : "100";
  e.track_number = code.empty() ? "" : "01";
  e.filename = filepath.substr(filepath.rfind('/') + 1);
  e.filepath = filepath;
  e.format = "mp3g";
  e.file_size = 1234;
  return e;
}

// One song's identity, group and default flag.
struct Grouping {
  // Holds the song id in both views; versions() swaps its columns so that it fills this field too.
  std::int64_t id;
  std::int64_t group;
  bool is_default;
  // The defaulted equality lets EXPECT_EQ compare whole vectors of groupings.
  friend bool operator==(const Grouping&, const Grouping&) = default;
};

// Found by argument-dependent lookup, so gtest prints a failing grouping as {id, group, flag}.
inline void PrintTo(const Grouping& g, std::ostream* os) {
  *os << "{" << g.id << ", " << g.group << ", " << g.is_default << "}";
}

// The library folder saved on `db`; fails the test when it cannot be read.
inline std::optional<std::filesystem::path> saved_folder(Connection& db) {
  auto saved = saved_library_folder(db);
  EXPECT_TRUE(saved.has_value()) << saved.error().message();
  // A read error is recorded as a test failure and then handed back as "no folder".
  return saved.value_or(std::nullopt);
}

// Import tests on the db_ connection and the exec helper that CatalogTest provides.
class ImportTest : public CatalogTest {
protected:
  // ASSERT_TRUE in a void helper only returns from the helper, so the test goes on after a failed
  // import.
  void import(const std::vector<SongEntry>& entries) {
    auto r = insert_songs_batch(db_, entries);
    ASSERT_TRUE(r.has_value()) << r.error().message();
  }

  // Ordered by id, so the vector's order is stable and each entry's index is its id minus one when
  // ids have no gaps.
  std::vector<Grouping> groupings() {
    auto st = Statement::prepare(
        db_, "SELECT id, version_group_id, is_default_version FROM songs ORDER BY id");
    EXPECT_TRUE(st.has_value());
    return collect_rows<Grouping>(*st, [](const Statement& s) -> std::optional<Grouping> {
      return Grouping{*s.int64_at(0), *s.int64_at(1), *s.bool_at(2)};
    });
  }

  // song_versions as (group, song id, is_default) in row order.
  std::vector<Grouping> versions() {
    auto st = Statement::prepare(
        db_, "SELECT version_group_id, song_id, is_default FROM song_versions ORDER BY id");
    EXPECT_TRUE(st.has_value());
    return collect_rows<Grouping>(*st, [](const Statement& s) -> std::optional<Grouping> {
      // Column 1 (song_id) goes into id and column 0 into group, so each entry reads {song id,
      // group, flag}, as in groupings().
      return Grouping{*s.int64_at(1), *s.int64_at(0), *s.bool_at(2)};
    });
  }

  std::int64_t id_of(const std::string& filepath) {
    auto st = Statement::prepare(db_, "SELECT id FROM songs WHERE filepath = ?");
    EXPECT_TRUE(st.has_value());
    EXPECT_TRUE(st->bind(1, filepath).has_value());
    auto id = query_int64(*st);
    EXPECT_TRUE(id.has_value()) << filepath;
    // Gives -1 when no row has this filepath, after the expectation has failed.
    return id.value_or(-1);
  }

  std::string text(const std::string& sql) {
    auto st = Statement::prepare(db_, sql);
    EXPECT_TRUE(st.has_value()) << st.error().message();
    auto rows = collect_rows<std::string>(*st, [](const Statement& s) { return s.text_at(0); });
    std::string out;
    for (const auto& r : rows) {
      // Joins the rows with commas; no rows give an empty string.
      out += (out.empty() ? "" : ",") + r;
    }
    return out;
  }
};

} // namespace corvella::catalog::testing
