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

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fmt/format.h>
#include <functional>
#include <random>
#include <set>
#include <stdlib.h>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace corvella::catalog;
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
// Synthetic library: file names in the scanner's forms, parsed by the scanner's own rules.

const std::vector<std::string> kFirst = {
    "The",     "Big",     "Little",   "Red",    "Blue",    "Johnny", "Mary",     "Black",
    "Silver",  "Grand",   "Lost",     "Wild",   "Young",   "Old",    "Happy",    "Dark",
    "Bright",  "Golden",  "Iron",     "Velvet", "Neon",    "Lucky",  "Crazy",    "Sweet",
    "Royal",   "Broken",  "Electric", "Cosmic", "Rolling", "Silent", "Northern", "Southern",
    "Eastern", "Western", "Paper",    "Glass",  "Stone",   "Honey",  "Sugar",    "Thunder"};
const std::vector<std::string> kSecond = {
    "Kings",   "Queens", "Brothers", "Sisters",  "Band",       "Riders",  "Hearts",   "Machines",
    "Lights",  "Echoes", "Wolves",   "Ravens",   "Tigers",     "Saints",  "Angels",   "Drifters",
    "Monkeys", "Stars",  "Rebels",   "Dreamers", "Smith",      "Jones",   "Brown",    "Taylor",
    "Wilson",  "Davis",  "Miller",   "Moore",    "Clark",      "Lewis",   "Walker",   "Hall",
    "Young",   "Allen",  "King",     "Wright",   "Scott",      "Green",   "Baker",    "Adams",
    "Nelson",  "Hill",   "Campbell", "Mitchell", "Roberts",    "Carter",  "Phillips", "Evans",
    "Turner",  "Torres", "Parker",   "Collins",  "Edwards",    "Stewart", "Morris",   "Murphy",
    "Cook",    "Rogers", "Morgan",   "Cooper",   "Peterson",   "Bailey",  "Reed",     "Kelly",
    "Howard",  "Ramos",  "Cox",      "Ward",     "Richardson", "Watson",  "Brooks",   "Chavez",
    "Wood",    "James",  "Bennett",  "Gray",     "Mendoza",    "Ruiz",    "Hughes",   "Price"};
const std::vector<std::string> kWords = {
    "Love",      "Heart",    "Night",  "Day",     "Dream",    "Fire",      "Rain",    "Dance",
    "Baby",      "Time",     "World",  "Girl",    "Boy",      "Home",      "Road",    "Light",
    "Blue",      "Sky",      "Sun",    "Moon",    "Star",     "Summer",    "Winter",  "Money",
    "Gold",      "Wild",     "Free",   "Crazy",   "Sweet",    "Lonely",    "Forever", "Tonight",
    "Yesterday", "Tomorrow", "Angel",  "Devil",   "Heaven",   "Paradise",  "City",    "Train",
    "Highway",   "Ocean",    "Sea",    "Shore",   "River",    "Riverside", "Rivers",  "Mountain",
    "Valley",    "Fever",    "Magic",  "Wonder",  "Shadow",   "Thunder",   "Storm",   "Wind",
    "Fly",       "Run",      "Stay",   "Go",      "Back",     "Again",     "Only",    "Never",
    "Always",    "Kiss",     "Touch",  "Feel",    "Soul",     "Rock",      "Roll",    "Party",
    "Radio",     "Song",     "Music",  "Rhythm",  "Beat",     "Honey",     "Sugar",   "Candy",
    "Rose",      "Garden",   "Window", "Door",    "Letter",   "Diamond",   "Silver",  "Midnight",
    "Morning",   "Evening",  "Wine",   "Whiskey", "Cowboy",   "Queen",     "King",    "Lady",
    "Man",       "Woman",    "Friend", "Lover",   "Stranger", "Secret",    "Promise", "Memory",
    "Story",     "Game"};
const std::vector<std::string> kCodes = {"SC", "ZM", "SF", "CB", "DK", "PHM", "SGB", "THT", "KV"};

struct Library {
  std::vector<SongEntry> entries;
  std::size_t grouped_files = 0;
  std::size_t code_only_files = 0;
};

std::string pick(std::mt19937_64& rng, const std::vector<std::string>& list) {
  return list[rng() % list.size()];
}

// One file name of the song in one of the scanner's forms, with its folder.
std::string file_name(std::mt19937_64& rng, const std::string& artist, const std::string& title,
                      const std::string& code, std::uint64_t serial) {
  const std::string disc = fmt::format("{}", 100 + serial % 9000);
  const std::string track = fmt::format("{:02}", 1 + serial % 20);
  switch (rng() % 20) {
  case 0:
  case 1:
  case 2:
  case 3:
  case 4:
  case 5:
  case 6:
  case 7:
    return fmt::format("{}{}-{} - {} - {}.mp3", code, disc, track, artist, title);
  case 8:
  case 9:
  case 10:
  case 11:
  case 12:
    return fmt::format("{} - {} ({}{}-{}).zip", artist, title, code, disc, track);
  case 13:
  case 14:
  case 15:
    return fmt::format("{} - {} [{}{}-{}].mp3", artist, title, code, disc, track);
  default:
    return fmt::format("{} - {}.mp4", artist, title);
  }
}

SongEntry entry_for(const std::string& folder, const std::string& name) {
  const std::string stem = name.substr(0, name.rfind('.'));
  const std::string ext = name.substr(name.rfind('.') + 1);
  SongNameParts parts = parse_song_name(stem);
  SongEntry e;
  e.artist = std::move(parts.artist);
  e.title = std::move(parts.title);
  e.manufacturer_code = std::move(parts.manufacturer_code);
  e.disk_number = std::move(parts.disk_number);
  e.track_number = std::move(parts.track_number);
  e.filename = name;
  e.filepath = folder + "/" + name;
  e.format = ext == "mp4" ? "mp4" : "mp3g";
  if (ext == "mp3") {
    e.cdg_path = folder + "/" + stem + ".cdg";
  }
  e.file_size = static_cast<std::int64_t>(3'000'000 + name.size() * 1000);
  return e;
}

// Consecutive files land in different folders, so versions never share a path.
std::string folder_of(std::uint64_t serial) {
  return fmt::format("Disc {:03}", serial % 400);
}

Library make_library(std::size_t target) {
  std::mt19937_64 rng(20261215);
  Library lib;
  std::set<std::pair<std::string, std::string>> used;
  std::uint64_t serial = 0;
  while (lib.entries.size() < target) {
    if (rng() % 100 < 2) { // a file named by its label code only
      const std::string name =
          fmt::format("{}{}-{:02}.mp3", pick(rng, kCodes), 5000 + serial, 1 + serial % 15);
      lib.entries.push_back(entry_for(folder_of(serial), name));
      ++lib.code_only_files;
      ++serial;
      continue;
    }
    const std::string artist = fmt::format("{} {}", pick(rng, kFirst), pick(rng, kSecond));
    std::string title = pick(rng, kWords);
    for (std::uint64_t words = 1 + rng() % 3; words > 0; --words) {
      title += ' ';
      title += pick(rng, kWords);
    }
    if (!used.emplace(artist, title).second) {
      continue;
    }
    const std::size_t versions = rng() % 1000 < 85 ? 2 + rng() % 2 : 1;
    const std::size_t first_code = rng() % kCodes.size();
    for (std::size_t v = 0; v < versions && lib.entries.size() < target; ++v) {
      const std::string& code = kCodes[(first_code + v) % kCodes.size()];
      lib.entries.push_back(
          entry_for(folder_of(serial), file_name(rng, artist, title, code, serial)));
      ++serial;
      lib.grouped_files += versions > 1 ? 1 : 0;
    }
  }
  return lib;
}

// ---------------------------------------------------------------------------------------------
// Measurements.

struct Phases {
  double upsert_ms = 0;  // first transaction, BEGIN to COMMIT
  double rebuild_ms = 0; // triggers and full-text rebuild
  double regroup_ms = 0; // BEGIN IMMEDIATE to the end
  Clock::time_point begin, commit, immediate;
};

// Times one import with its three write phases, from the statements the import sends.
double timed_import(Connection& db, const std::vector<SongEntry>& entries, Phases& phases) {
  phases = {};
  sqlite3_trace_v2(
      db.handle(), SQLITE_TRACE_STMT,
      [](unsigned, void* context, void*, void* x) {
        auto& p = *static_cast<Phases*>(context);
        const char* sql = static_cast<const char*>(x);
        const auto now = Clock::now();
        if (std::string_view(sql) == "BEGIN") {
          p.begin = now;
        } else if (std::string_view(sql) == "BEGIN IMMEDIATE") {
          p.immediate = now;
        } else if (std::string_view(sql) == "COMMIT" && p.immediate == Clock::time_point{}) {
          p.commit = now;
        }
        return 0;
      },
      &phases);
  const auto start = Clock::now();
  check(insert_songs_batch(db, entries), "import");
  const auto end = Clock::now();
  sqlite3_trace_v2(db.handle(), 0, nullptr, nullptr);
  const auto ms = [](auto a, auto b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
  };
  phases.upsert_ms = ms(phases.begin, phases.commit);
  phases.rebuild_ms = ms(phases.commit, phases.immediate);
  phases.regroup_ms = ms(phases.immediate, end);
  return ms(start, end);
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

  fmt::print("import (write phases: upsert / rebuild / regroup)\n");
  Phases phases;
  const double first = timed_import(db, lib.entries, phases);
  print_row("first import", first, import_floor);
  fmt::print("  {:<34} {:.1f} / {:.1f} / {:.1f} ms\n", "", phases.upsert_ms, phases.rebuild_ms,
             phases.regroup_ms);
  const double again = timed_import(db, lib.entries, phases);
  print_row("re-import of the same list", again, import_floor);
  fmt::print("  {:<34} {:.1f} / {:.1f} / {:.1f} ms\n", "", phases.upsert_ms, phases.rebuild_ms,
             phases.regroup_ms);
  std::vector<double> one_file;
  Phases one_phases;
  for (int i = 0; i < 5; ++i) {
    SongEntry extra = lib.entries.front();
    extra.filepath = fmt::format("Extra/{}-{}", i, extra.filename);
    one_file.push_back(timed_import(db, {extra}, one_phases));
  }
  const double one = percentiles(one_file).p50;
  print_row("one-file import (median of 5)", one, floor.rebuild_ms);
  fmt::print("  {:<34} {:.1f} / {:.1f} / {:.1f} ms (floor: the rebuild alone)\n", "",
             one_phases.upsert_ms, one_phases.rebuild_ms, one_phases.regroup_ms);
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
