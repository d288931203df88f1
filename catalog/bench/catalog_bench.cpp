// Catalog benchmark: imports and searches a synthetic library of 100k karaoke file names and
// prints each figure beside its floor (the same work done with raw SQLite statements) and the
// ratio between them.
//
// Usage: corvella_catalog_bench [file count] (default 100000). Writes a temporary database.
#include "corvella/catalog/connection.h"
#include "corvella/catalog/import.h"
#include "corvella/catalog/schema.h"
#include "corvella/catalog/search.h"
#include "corvella/catalog/song_name.h"
#include "corvella/catalog/song_queries.h"
#include "corvella/catalog/statement.h"
#include "corvella/catalog/testing/synthetic_library.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fmt/format.h>
#include <functional>
#include <stdlib.h>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace corvella::catalog;
using corvella::catalog::testing::Library;
using corvella::catalog::testing::make_library;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

template <class T> T check(std::expected<T, CatalogError> r, const char* what) {
  if (!r) {
    fmt::print(stderr, "{} failed: {}\n", what, r.error().message());
    std::exit(1);
  }
  return std::move(*r);
}

void check(std::expected<void, CatalogError> r, const char* what) {
  if (!r) {
    fmt::print(stderr, "{} failed: {}\n", what, r.error().message());
    std::exit(1);
  }
}

// ---------------------------------------------------------------------------------------------
// Measurements.

// The write transactions of one import, seen through the statements it sends: how many, and the
// longest time one of them (or the full-text rebuild, a transaction of its own) held the lock.
struct Holds {
  int transactions = 0;
  double longest_ms = 0;
  double rebuild_ms = 0;
  Clock::time_point begun;
  Clock::time_point rebuild_start; // the upserts end here; the regrouping starts after it
  Clock::time_point rebuild_end;
  double upsert_ms = 0;
  double regroup_ms = 0;
};

void watch_holds(Connection& db, Holds& holds) {
  holds = {};
  sqlite3_trace_v2(
      db.handle(), SQLITE_TRACE_STMT | SQLITE_TRACE_PROFILE,
      [](unsigned type, void* context, void* st, void* x) {
        auto& h = *static_cast<Holds*>(context);
        const std::string_view sql = sqlite3_sql(static_cast<sqlite3_stmt*>(st));
        if (type == SQLITE_TRACE_STMT && sql == "BEGIN IMMEDIATE") {
          h.begun = Clock::now();
        } else if (type == SQLITE_TRACE_STMT && sql.find("'rebuild'") != std::string_view::npos) {
          h.rebuild_start = Clock::now();
        } else if (type == SQLITE_TRACE_PROFILE && sql == "COMMIT") {
          ++h.transactions;
          h.longest_ms = std::max(h.longest_ms, ms_since(h.begun));
        } else if (type == SQLITE_TRACE_PROFILE &&
                   sql.find("'rebuild'") != std::string_view::npos) {
          ++h.transactions;
          h.rebuild_ms = static_cast<double>(*static_cast<sqlite3_int64*>(x)) / 1e6;
          h.rebuild_end = Clock::now();
          h.longest_ms = std::max(h.longest_ms, h.rebuild_ms);
        }
        return 0;
      },
      &holds);
}

double timed_import(Connection& db, const std::vector<SongEntry>& entries, Holds& holds) {
  watch_holds(db, holds);
  const auto start = Clock::now();
  check(insert_songs_batch(db, entries), "import");
  const double total = ms_since(start);
  if (holds.rebuild_start != Clock::time_point{}) {
    holds.upsert_ms =
        std::chrono::duration<double, std::milli>(holds.rebuild_start - start).count();
    holds.regroup_ms = ms_since(holds.rebuild_end);
  }
  sqlite3_trace_v2(db.handle(), 0, nullptr, nullptr);
  return total;
}

// The floor of a one-file import: the same row upserted raw, with its full-text update by the
// triggers, and its group's rows rewritten with set-wise statements, in one transaction.
double raw_one_file(Connection& db, const SongEntry& e) {
  const auto start = Clock::now();
  check(db.exec("BEGIN"), "begin");
  const auto run = [&](const char* sql, auto&&... args) {
    Statement st = check(Statement::prepare(db, sql), sql);
    check(st.run_with(args...), sql);
  };
  run("INSERT INTO songs (artist, title, manufacturer_code, disk_number, track_number, filename, "
      "filepath, format, cdg_path, file_size, version_group_id, is_default_version) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 1) ON CONFLICT(filepath) DO UPDATE SET "
      "artist = excluded.artist, title = excluded.title, "
      "manufacturer_code = excluded.manufacturer_code, disk_number = excluded.disk_number, "
      "track_number = excluded.track_number, filename = excluded.filename, "
      "format = excluded.format, cdg_path = excluded.cdg_path, file_size = excluded.file_size",
      e.artist, e.title, e.manufacturer_code, e.disk_number, e.track_number, e.filename, e.filepath,
      e.format, e.cdg_path, e.file_size);
  Statement min_id = check(
      Statement::prepare(db, "SELECT MIN(id) FROM songs WHERE artist = ? AND title = ?"), "min");
  check(min_id.bind_all(e.artist, e.title), "bind");
  const std::int64_t group = check(query_int64(min_id), "min id");
  run("UPDATE songs SET version_group_id = ? WHERE artist = ? AND title = ?", group, e.artist,
      e.title);
  run("DELETE FROM song_versions WHERE version_group_id = ?", group);
  run("INSERT INTO song_versions (version_group_id, song_id, manufacturer_code, disk_number, "
      "track_number, filename, filepath, is_default) SELECT ?, id, manufacturer_code, "
      "disk_number, track_number, filename, filepath, id = ? FROM songs "
      "WHERE artist = ? AND title = ?",
      group, group, e.artist, e.title);
  run("UPDATE songs SET is_default_version = (id = ?) WHERE version_group_id = ?", group, group);
  check(db.exec("COMMIT"), "commit");
  return ms_since(start);
}

struct Floor {
  double insert_ms = 0;
  double rebuild_ms = 0;
};

// The same rows inserted raw in one transaction into a fresh catalog without triggers, then the
// full-text rebuild alone.
Floor measure_floor(const std::string& path, const std::vector<SongEntry>& entries) {
  Connection db = check(Connection::open(path), "open");
  check(init_database(db), "init");
  check(db.exec("DROP TRIGGER songs_ai; DROP TRIGGER songs_ad; DROP TRIGGER songs_au;"), "drop");
  Floor floor;
  auto start = Clock::now();
  check(db.exec("BEGIN"), "begin");
  Statement insert =
      check(Statement::prepare(db, "INSERT INTO songs (artist, title, "
                                   "manufacturer_code, disk_number, track_number, "
                                   "filename, filepath, format, cdg_path, file_size) "
                                   "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            "prepare");
  for (const SongEntry& e : entries) {
    insert.reset();
    check(insert.bind_all(e.artist, e.title, e.manufacturer_code, e.disk_number, e.track_number,
                          e.filename, e.filepath, e.format, e.cdg_path, e.file_size),
          "bind");
    check(insert.run(), "insert");
  }
  check(db.exec("COMMIT"), "commit");
  floor.insert_ms = ms_since(start);
  start = Clock::now();
  check(db.exec("INSERT INTO songs_fts(songs_fts) VALUES('rebuild');"), "rebuild");
  floor.rebuild_ms = ms_since(start);
  return floor;
}

struct Percentiles {
  double p50 = 0;
  double p95 = 0;
};

Percentiles percentiles(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  const auto at = [&](double q) {
    return samples[std::min(samples.size() - 1, static_cast<std::size_t>(q * samples.size()))];
  };
  return {at(0.50), at(0.95)};
}

Percentiles time_runs(int runs, const std::function<void()>& run) {
  std::vector<double> samples;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    run();
    samples.push_back(ms_since(start));
  }
  return percentiles(std::move(samples));
}

// Touches every column of the current row the way a reader must (values out, no records).
std::size_t touch_columns(sqlite3_stmt* st) {
  std::size_t bytes = 0;
  for (int c = 0; c < sqlite3_column_count(st); ++c) {
    if (sqlite3_column_type(st, c) == SQLITE_INTEGER) {
      bytes += static_cast<std::size_t>(sqlite3_column_int64(st, c) & 1);
    } else if (sqlite3_column_text(st, c) != nullptr) {
      bytes += static_cast<std::size_t>(sqlite3_column_bytes(st, c));
    }
  }
  return bytes;
}

// The raw statement pair of one search on the C API: the page statement with its column values
// read out but no records built, then the count.
void raw_search(Connection& db, const std::string& query, std::int64_t limit, std::int64_t offset) {
  const bool blank = is_blank_query(query);
  const char* page_sql =
      blank ? "SELECT id, artist, title, manufacturer_code, disk_number, track_number, "
              "filename, filepath, format, cdg_path, version_group_id, is_default_version, "
              "play_count, date_added FROM songs ORDER BY artist, title LIMIT ? OFFSET ?"
            : "SELECT s.id, s.artist, s.title, s.manufacturer_code, s.disk_number, "
              "s.track_number, s.filename, s.filepath, s.format, s.cdg_path, "
              "s.version_group_id, s.is_default_version, s.play_count, s.date_added "
              "FROM songs_fts f JOIN songs s ON s.id = f.rowid WHERE songs_fts MATCH ? "
              "ORDER BY rank LIMIT ? OFFSET ?";
  const char* count_sql = blank ? "SELECT COUNT(*) FROM songs"
                                : "SELECT COUNT(*) FROM songs_fts WHERE songs_fts MATCH ?";
  sqlite3_stmt* page = nullptr;
  sqlite3_prepare_v2(db.handle(), page_sql, -1, &page, nullptr);
  int p = 1;
  if (!blank) {
    sqlite3_bind_text(page, p++, query.data(), static_cast<int>(query.size()), SQLITE_STATIC);
  }
  sqlite3_bind_int64(page, p++, limit);
  sqlite3_bind_int64(page, p, offset);
  std::size_t sink = 0;
  while (sqlite3_step(page) == SQLITE_ROW) {
    sink += touch_columns(page);
  }
  sqlite3_finalize(page);
  sqlite3_stmt* count = nullptr;
  sqlite3_prepare_v2(db.handle(), count_sql, -1, &count, nullptr);
  if (!blank) {
    sqlite3_bind_text(count, 1, query.data(), static_cast<int>(query.size()), SQLITE_STATIC);
  }
  if (sqlite3_step(count) == SQLITE_ROW) {
    sink += static_cast<std::size_t>(sqlite3_column_int64(count, 0));
  }
  sqlite3_finalize(count);
  volatile std::size_t keep = sink;
  (void)keep;
}

void print_row(const std::string& what, double value, double floor) {
  fmt::print("  {:<34} {:>10.1f} ms   floor {:>10.1f} ms   ratio {:>5.2f}\n", what, value, floor,
             value / floor);
}

} // namespace

int main(int argc, char** argv) {
  const std::size_t count = argc > 1 ? std::stoul(argv[1]) : 100'000;
  std::string dir = (std::filesystem::temp_directory_path() / "corvella-catalog-bench-XXXXXX");
  if (mkdtemp(dir.data()) == nullptr) {
    fmt::print(stderr, "mkdtemp failed\n");
    return 1;
  }

  auto start = Clock::now();
  const Library lib = make_library(count);
  fmt::print("library: {} files, {} in version groups ({:.1f}%), {} named by code only ({:.0f} ms "
             "to generate)\n",
             lib.entries.size(), lib.grouped_files,
             100.0 * static_cast<double>(lib.grouped_files) /
                 static_cast<double>(lib.entries.size()),
             lib.code_only_files, ms_since(start));

  const Floor floor = measure_floor(dir + "/floor.db", lib.entries);
  const double import_floor = floor.insert_ms + floor.rebuild_ms;
  fmt::print("floor: raw insert in one transaction {:.1f} ms, full-text rebuild {:.1f} ms\n\n",
             floor.insert_ms, floor.rebuild_ms);

  Connection db = check(Connection::open(dir + "/catalog.db"), "open");
  check(init_database(db), "init");

  fmt::print("import (write transactions: count, longest lock hold, full-text rebuild)\n");
  Holds holds;
  const auto print_holds = [&] {
    fmt::print("  {:<34} {} transactions, longest {:.1f} ms; upserts / rebuild / regrouping "
               "{:.0f} / {:.0f} / {:.0f} ms\n",
               "", holds.transactions, holds.longest_ms, holds.upsert_ms, holds.rebuild_ms,
               holds.regroup_ms);
  };
  const double first = timed_import(db, lib.entries, holds);
  print_row("first import", first, import_floor);
  print_holds();
  const double again = timed_import(db, lib.entries, holds);
  print_row("re-import of the same list", again, import_floor);
  print_holds();
  // One new version of a grouped song (and once of a song alone), each a file of its own.
  std::vector<double> one_file, one_floor;
  for (int i = 0; i < 9; ++i) {
    SongEntry extra = lib.entries[static_cast<std::size_t>(i) * 997];
    extra.filepath = fmt::format("Extra/{}-{}", i, extra.filename);
    one_file.push_back(timed_import(db, {extra}, holds));
    extra.filepath = fmt::format("Floor/{}-{}", i, extra.filename);
    one_floor.push_back(raw_one_file(db, extra));
  }
  print_row("one-file import (median of 9)", percentiles(one_file).p50, percentiles(one_floor).p50);
  print_holds();
  const std::int64_t versions = check(
      [&] {
        Statement st = check(Statement::prepare(db, "SELECT COUNT(*) FROM song_versions"), "p");
        return query_int64(st);
      }(),
      "count versions");
  fmt::print("  song_versions rows after all imports: {}\n\n", versions);

  const std::int64_t total = check(get_song_count(db), "count");
  constexpr std::int64_t kPageSize = 50;
  const std::int64_t last_page = (total + kPageSize - 1) / kPageSize;
  const struct {
    const char* name;
    std::string query;
    std::int64_t page;
  } mix[] = {
      {"common term (love)", "love", 1},
      {"two terms (love heart)", "love heart", 1},
      {"prefix (riv*)", "riv*", 1},
      {"blank browse, page 1", "", 1},
      {"blank browse, last page", "", last_page},
  };
  constexpr int kRuns = 200;
  fmt::print("search, page size {}, {} runs each (p50 / p95 beside the raw statement pair)\n",
             kPageSize, kRuns);
  for (const auto& q : mix) {
    std::int64_t matched = 0;
    const Percentiles ours = time_runs(kRuns, [&] {
      matched = check(search(db, q.query, q.page, kPageSize), "search").total_count;
    });
    const Percentiles raw =
        time_runs(kRuns, [&] { raw_search(db, q.query, kPageSize, (q.page - 1) * kPageSize); });
    fmt::print("  {:<26} ({:>6} hits)  p50 {:>7.3f} ms (raw {:>7.3f}, {:.2f}x)   p95 {:>7.3f} ms "
               "(raw {:>7.3f}, {:.2f}x)\n",
               q.name, matched, ours.p50, raw.p50, ours.p50 / raw.p50, ours.p95, raw.p95,
               ours.p95 / raw.p95);
  }

  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}
