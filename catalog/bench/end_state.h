// Row-for-row comparison of two catalogs, for the benchmark's check that a project figure and
// its floor did the same work: every songs column but the insert time, every song_versions row
// with its id, the AUTOINCREMENT counters of both tables, and the full-text index (each token
// of each row and each row's size).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <sqlite3.h>
#include <string>

namespace corvella::catalog::bench {

// The first row at which `sql` reads differently in `a` and `b`, as a message; empty when the
// two results are equal, value for value.
inline std::string first_difference(sqlite3* a, sqlite3* b, const char* sql) {
  sqlite3_stmt* sa = nullptr;
  sqlite3_stmt* sb = nullptr;
  if (sqlite3_prepare_v2(a, sql, -1, &sa, nullptr) != SQLITE_OK ||
      sqlite3_prepare_v2(b, sql, -1, &sb, nullptr) != SQLITE_OK) {
    sqlite3_finalize(sa);
    return std::string("cannot prepare: ") + sql;
  }
  std::string difference;
  for (long row = 0; difference.empty(); ++row) {
    const int ra = sqlite3_step(sa);
    const int rb = sqlite3_step(sb);
    if (ra != rb) {
      difference = "row " + std::to_string(row) + " is in one catalog only";
    } else if (ra != SQLITE_ROW) {
      break;
    } else {
      for (int c = 0; c < sqlite3_column_count(sa) && difference.empty(); ++c) {
        sqlite3_value* va = sqlite3_column_value(sa, c);
        sqlite3_value* vb = sqlite3_column_value(sb, c);
        const auto bytes = [](sqlite3_value* v) {
          const auto* p = static_cast<const char*>(sqlite3_value_blob(v));
          return std::string(p != nullptr ? p : "",
                             static_cast<std::size_t>(sqlite3_value_bytes(v)));
        };
        if (sqlite3_value_type(va) != sqlite3_value_type(vb) || bytes(va) != bytes(vb)) {
          difference = "row " + std::to_string(row) + " column " + std::to_string(c) + ": " +
                       bytes(va) + " / " + bytes(vb);
        }
      }
    }
  }
  sqlite3_finalize(sa);
  sqlite3_finalize(sb);
  return difference.empty() ? "" : std::string(sql) + ": " + difference;
}

// Ends the program when the two catalogs differ.
inline void require_same_catalog(sqlite3* a, sqlite3* b, const char* what) {
  for (sqlite3* db : {a, b}) {
    sqlite3_exec(db,
                 "CREATE VIRTUAL TABLE IF NOT EXISTS temp.fts_tokens USING "
                 "fts5vocab(main, songs_fts, instance)",
                 nullptr, nullptr, nullptr);
  }
  const char* checks[] = {
      "SELECT id, artist, title, manufacturer_code, disk_number, track_number, filename, "
      "filepath, format, cdg_path, file_size, version_group_id, is_default_version, play_count "
      "FROM songs ORDER BY id",
      "SELECT * FROM song_versions ORDER BY id",
      "SELECT name, seq FROM sqlite_sequence WHERE name IN ('songs', 'song_versions') "
      "ORDER BY name",
      "SELECT id, sz FROM songs_fts_docsize ORDER BY id",
      "SELECT block FROM songs_fts_data WHERE id = 1", // row count and token totals
      "SELECT term, doc, col, offset FROM temp.fts_tokens ORDER BY term, doc, col, offset",
  };
  for (const char* sql : checks) {
    if (const std::string difference = first_difference(a, b, sql); !difference.empty()) {
      std::fprintf(stderr, "%s: the catalogs differ: %s\n", what, difference.c_str());
      std::exit(1);
    }
  }
}

} // namespace corvella::catalog::bench
