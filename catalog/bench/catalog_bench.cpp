// Catalog benchmark: for synthetic libraries of karaoke file names (10k, 100k and 300k files by
// default), the first import of the whole library and one-file imports into the imported
// catalog, each beside its floor (the same work done with raw SQL, raw_floor.h), with the ratio
// between them; the catalogs the two leave are checked row for row after each; then searches of
// each catalog beside the raw statement pair. Last, the growth of the first import from 100k to
// 300k files. Goals: first imports and one-file imports within 1.3x and 1.5x of their floors,
// the first import's growth from 100k to 300k files at most 3.3x (linear, with 10% to spare), and
// every search's p95 no slower than the raw query's at every size. A one-file import's floor
// works on a copy of the project's catalog; the same work on the floor's own catalog is printed
// beside it.
//
// Usage: corvella_catalog_bench [file count...] (default 10000 100000 300000). Writes temporary
// databases and removes them.
#include "corvella/catalog/connection.h"
#include "corvella/catalog/import.h"
#include "corvella/catalog/manufacturer_pref.h"
#include "corvella/catalog/schema.h"
#include "corvella/catalog/search.h"
#include "corvella/catalog/song_name.h"
#include "corvella/catalog/song_queries.h"
#include "corvella/catalog/statement.h"
#include "corvella/catalog/testing/synthetic_library.h"
#include "end_state.h"
#include "raw_floor.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fmt/format.h>
#include <optional>
#include <stdlib.h>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace corvella::catalog;
using corvella::catalog::testing::Library;
using corvella::catalog::testing::make_library;
using corvella::catalog::bench::raw_first_import;
using corvella::catalog::bench::RawOneFileImport;
using corvella::catalog::bench::require_same_catalog;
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
// longest time one of them held the lock.
struct Holds {
  int transactions = 0;
  double longest_ms = 0;
  Clock::time_point begun;
};

void watch_holds(Connection& db, Holds& holds) {
  holds = {};
  sqlite3_trace_v2(
      db.handle(), SQLITE_TRACE_STMT | SQLITE_TRACE_PROFILE,
      [](unsigned type, void* context, void* st, void*) {
        auto& h = *static_cast<Holds*>(context);
        const std::string_view sql = sqlite3_sql(static_cast<sqlite3_stmt*>(st));
        if (type == SQLITE_TRACE_STMT && sql == "BEGIN IMMEDIATE") {
          h.begun = Clock::now();
        } else if (type == SQLITE_TRACE_PROFILE && sql == "COMMIT") {
          ++h.transactions;
          h.longest_ms = std::max(h.longest_ms, ms_since(h.begun));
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
  sqlite3_trace_v2(db.handle(), 0, nullptr, nullptr);
  return total;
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

// The raw statement pair of one search on the C API, each prepared for the call: the page
// statement with its column values read out but no records built, then the count.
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
  fmt::print("  {:<34} {:>10.2f} ms   floor {:>10.2f} ms   ratio {:>5.2f}\n", what, value, floor,
             value / floor);
}

// The manufacturer ranking of every catalog of the benchmark, with orders that differ.
void set_ranking(Connection& db) {
  const std::vector<std::pair<std::string, std::int64_t>> ranking = {
      {"ZM", 1}, {"SC", 2}, {"SF", 3}, {"PHM", 4}};
  check(set_manufacturer_prefs(db, ranking), "ranking");
}

Connection fresh_catalog(const std::string& path) {
  Connection db = check(Connection::open(path), "open");
  check(init_database(db), "init");
  set_ranking(db);
  return db;
}

// Runs the two sides of a round, in an order that alternates from round to round, so that load
// on the machine falls on both alike.
template <class A, class B> void in_turn(int round, A&& a, B&& b) {
  if (round % 2 == 0) {
    a();
    b();
  } else {
    b();
    a();
  }
}

struct SizeResult {
  double first = 0;
  double first_floor = 0;
  int searches_slower = 0; // searches whose p95 is above the raw query's
};

// Searches of the imported catalog, each beside the raw statement pair, in runs whose order of
// the two alternates; returns how many miss the goal (a p95 above the raw query's).
int run_searches(Connection& db) {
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
  fmt::print("search, page size {}, {} runs each; goal: p95 no slower than the raw statement "
             "pair's (ratio <= 1.00)\n",
             kPageSize, kRuns);
  int slower = 0;
  for (const auto& q : mix) {
    std::int64_t matched = 0;
    std::vector<double> ours, raw;
    for (int i = 0; i < kRuns; ++i) {
      const auto project_side = [&] {
        const auto started = Clock::now();
        matched = check(search(db, q.query, q.page, kPageSize), "search").total_count;
        ours.push_back(ms_since(started));
      };
      const auto raw_side = [&] {
        const auto started = Clock::now();
        raw_search(db, q.query, kPageSize, (q.page - 1) * kPageSize);
        raw.push_back(ms_since(started));
      };
      in_turn(i, project_side, raw_side);
    }
    const Percentiles p = percentiles(std::move(ours));
    const Percentiles r = percentiles(std::move(raw));
    const double ratio = p.p95 / r.p95;
    slower += ratio > 1.0 ? 1 : 0;
    fmt::print("  {:<26} ({:>6} hits)  p95 {:>7.3f} ms, raw {:>7.3f} ms: {:.2f}x {:<6}  (p50 "
               "{:.3f} ms, raw {:.3f} ms: {:.2f}x)\n",
               q.name, matched, p.p95, r.p95, ratio, ratio > 1.0 ? "slower" : "ok", p.p50, r.p50,
               p.p50 / r.p50);
  }
  return slower;
}

// One library size: the first import and its floor, then one-file imports and theirs.
SizeResult run_size(const std::string& dir, std::size_t count) {
  auto start = Clock::now();
  const Library lib = make_library(count);
  fmt::print("library: {} files, {} in version groups ({:.1f}%), {} named by code only ({:.0f} ms "
             "to generate)\n",
             lib.entries.size(), lib.grouped_files,
             100.0 * static_cast<double>(lib.grouped_files) /
                 static_cast<double>(lib.entries.size()),
             lib.code_only_files, ms_since(start));
  // Interleaved rounds, each into fresh catalogs, the order of the two sides alternating; the
  // last round's catalogs go on to the one-file imports.
  constexpr int kFirstRounds = 3;
  std::vector<double> firsts, floors;
  std::optional<Connection> db, floor_db;
  Holds holds;
  for (int round = 0; round < kFirstRounds; ++round) {
    db.reset();
    floor_db.reset();
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
      std::filesystem::remove(entry.path(), ec);
    }
    floor_db.emplace(fresh_catalog(fmt::format("{}/floor-{}-{}.db", dir, count, round)));
    db.emplace(fresh_catalog(fmt::format("{}/catalog-{}-{}.db", dir, count, round)));
    const auto floor_side = [&] {
      // The floor's first import with the page cache the project's bulk import takes.
      check(floor_db->exec(fmt::format("PRAGMA cache_size = -{}", kBulkImportCacheKiB)), "cache");
      const auto started = Clock::now();
      raw_first_import(floor_db->handle(), lib.entries);
      floors.push_back(ms_since(started));
      check(floor_db->exec("PRAGMA cache_size = -2000"), "cache");
    };
    const auto project_side = [&] { firsts.push_back(timed_import(*db, lib.entries, holds)); };
    in_turn(round, floor_side, project_side);
    require_same_catalog(db->handle(), floor_db->handle(), "first import");
  }
  SizeResult result{percentiles(firsts).p50, percentiles(floors).p50};
  print_row(fmt::format("first import (median of {})", kFirstRounds), result.first,
            result.first_floor);
  std::string rounds;
  for (int round = 0; round < kFirstRounds; ++round) {
    rounds += fmt::format(" {:.0f}/{:.0f}", firsts[static_cast<std::size_t>(round)],
                          floors[static_cast<std::size_t>(round)]);
  }
  fmt::print("  {:<34} rounds (ms, project/floor):{}; {} transactions, longest {:.1f} ms\n", "",
             rounds, holds.transactions, holds.longest_ms);

  // New files, each a version of a song already there (grouped or alone) or a song of its own,
  // imported in turn into the project's catalog and, raw, into a copy of it (the same pages: the
  // floor proper), and, raw, into the floor's own catalog (for comparison: its indexes were
  // written row by row, where the project's first import builds them at once, packed, so that its
  // first later inserts split their pages).
  // Each on a connection of its own, as the folder watcher's imports are.
  check(db->exec("PRAGMA wal_checkpoint(TRUNCATE)"), "checkpoint");
  const std::string path = sqlite3_db_filename(db->handle(), "main");
  db.emplace(check(Connection::open(path), "reopen"));
  check(init_database(*db), "init");
  const std::string copy_path = fmt::format("{}/copy-{}.db", dir, count);
  std::filesystem::copy_file(path, copy_path);
  Connection copy_db = check(Connection::open(copy_path), "open copy");
  check(init_database(copy_db), "init copy");
  constexpr int kOneFileRounds = 101;
  std::vector<double> one_file, one_floor, one_own_floor;
  RawOneFileImport raw(copy_db.handle());
  RawOneFileImport raw_own(floor_db->handle());
  for (int i = 0; i < kOneFileRounds; ++i) {
    SongEntry extra = lib.entries[static_cast<std::size_t>(i) * 997 % lib.entries.size()];
    extra.filepath = fmt::format("Extra/{}-{}", i, extra.filename);
    if (i % 3 == 2) {
      extra.title += fmt::format(" Extra {}", i);
    }
    extra.manufacturer_code = i % 2 == 0 ? "ZM" : "DK";
    const auto floor_side = [&] {
      auto started = Clock::now();
      raw.import(extra);
      one_floor.push_back(ms_since(started));
      started = Clock::now();
      raw_own.import(extra);
      one_own_floor.push_back(ms_since(started));
    };
    const auto project_side = [&] {
      const auto started = Clock::now();
      check(insert_songs_batch(*db, std::vector<SongEntry>{extra}), "one-file import");
      one_file.push_back(ms_since(started));
    };
    in_turn(i, floor_side, project_side);
  }
  require_same_catalog(db->handle(), copy_db.handle(), "one-file imports");
  require_same_catalog(db->handle(), floor_db->handle(), "one-file imports");
  print_row(fmt::format("one-file import (median of {})", kOneFileRounds),
            percentiles(one_file).p50, percentiles(one_floor).p50);
  fmt::print("  {:<34} floor into the floor's own catalog {:.2f} ms (ratio {:.2f})\n", "",
             percentiles(one_own_floor).p50,
             percentiles(one_file).p50 / percentiles(one_own_floor).p50);
  fmt::print("  catalogs checked row for row after each: the same\n");

  result.searches_slower = run_searches(*db);
  fmt::print("\n");
  return result;
}

} // namespace

int main(int argc, char** argv) {
  std::vector<std::size_t> sizes;
  for (int i = 1; i < argc; ++i) {
    sizes.push_back(std::stoul(argv[i]));
  }
  if (sizes.empty()) {
    sizes = {10'000, 100'000, 300'000};
  }
  std::string dir = (std::filesystem::temp_directory_path() / "corvella-catalog-bench-XXXXXX");
  if (mkdtemp(dir.data()) == nullptr) {
    fmt::print(stderr, "mkdtemp failed\n");
    return 1;
  }
  std::vector<std::pair<std::size_t, SizeResult>> results;
  for (std::size_t size : sizes) {
    results.emplace_back(size, run_size(dir, size));
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
      std::filesystem::remove(entry.path(), ec);
    }
  }
  const auto at = [&](std::size_t size) -> const SizeResult* {
    for (const auto& [s, r] : results) {
      if (s == size) {
        return &r;
      }
    }
    return nullptr;
  };
  if (const SizeResult* small = at(100'000), *large = at(300'000); small && large) {
    fmt::print("first import from 100k to 300k files: {:.2f}x (floor {:.2f}x; goal <= 3.3x)\n",
               large->first / small->first, large->first_floor / small->first_floor);
  }
  for (const auto& [size, r] : results) {
    fmt::print("searches of {} files slower than the raw statement pair: {} (goal: none)\n", size,
               r.searches_slower);
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}
