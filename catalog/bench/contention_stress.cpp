// Contention program: a full re-import of a synthetic library beside the writers of a live show,
// each on connections of its own: the folder watcher's one-file imports (a fresh connection and
// init_database for each file), play-count updates, break-music playlist saves, and fresh
// connections running init_database. Prints, per kind of writer, the writes tried, the writes
// failed (the goal is none) and the longest time one write took.
//
// Usage: corvella_catalog_contention [file count] [runs] (defaults 100000 and 3). Writes a
// temporary database.
#include "corvella/catalog/break_tracks.h"
#include "corvella/catalog/connection.h"
#include "corvella/catalog/import.h"
#include "corvella/catalog/schema.h"
#include "corvella/catalog/song_queries.h"
#include "corvella/catalog/testing/synthetic_library.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fmt/format.h>
#include <functional>
#include <optional>
#include <random>
#include <stdlib.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace corvella::catalog;
using Clock = std::chrono::steady_clock;

// Elapsed wall time in milliseconds as a double, so sub-millisecond writes still register in the
// longest time.
double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The writes of one kind of writer.
struct Tally {
  explicit Tally(const char* name) : kind(name) {}
  // Points at a string literal from the caller; it is not copied.
  const char* kind;
  long tried = 0;
  long failed = 0;
  double longest_ms = 0;
  // Only the first failure's message is kept; later failures only raise `failed`.
  std::string first_error;
};

// Runs `write` over and over until `stop`, a short pause between writes, counting into `tally`.
void keep_writing(std::atomic<bool>& stop, Tally& tally,
                  const std::function<std::expected<void, CatalogError>()>& write) {
  // Each tally is written by one writer thread only and read by main after that thread is joined.
  while (!stop.load()) {
    const auto start = Clock::now();
    auto r = write();
    // The time counts whether the write succeeded or failed, so a slow failure also raises the
    // longest time.
    tally.longest_ms = std::max(tally.longest_ms, ms_since(start));
    ++tally.tried;
    if (!r) {
      ++tally.failed;
      if (tally.first_error.empty()) {
        tally.first_error = r.error().message();
      }
    }
    // The 20 ms pause spaces out the writes, so a writer tries at most about 50 writes a second.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::expected<Connection, CatalogError> open_initialised(const std::string& path) {
  auto db = Connection::open(path);
  if (!db) {
    return db;
  }
  // A failed init turns the whole open into a failure; the opened connection is dropped.
  if (auto init = init_database(*db); !init) {
    return std::unexpected(init.error());
  }
  return db;
}

// Opens and initialises `db` unless it is open already; a failure counts as a failed write.
std::expected<void, CatalogError> reopen(std::optional<Connection>& db, const std::string& path) {
  // Once open, the connection is kept for every later write of that writer; after a failed open
  // `db` stays empty, so the next write tries again.
  if (db) {
    return {};
  }
  auto opened = open_initialised(path);
  if (!opened) {
    return std::unexpected(opened.error());
  }
  db = std::move(*opened);
  return {};
}

BreakTrackPlaylist playlist_of(std::mt19937_64& rng) {
  BreakTrackPlaylist p;
  // Thirty draws from only 1000 paths, so repeats are likely.
  for (int i = 0; i < 30; ++i) {
    p.tracks.push_back(
        BreakTrack{fmt::format("/music/{}.mp3", rng() % 1000), "Artist", "Title", "MP3"});
  }
  // Sorting by path puts equal paths side by side, which std::unique needs to drop them; two draws
  // of the same number leave 29 tracks.
  std::sort(p.tracks.begin(), p.tracks.end(),
            [](const BreakTrack& a, const BreakTrack& b) { return a.filepath < b.filepath; });
  p.tracks.erase(std::unique(p.tracks.begin(), p.tracks.end(),
                             [](const BreakTrack& a, const BreakTrack& b) {
                               return a.filepath == b.filepath;
                             }),
                 p.tracks.end());
  return p;
}

} // namespace

int main(int argc, char** argv) {
  // Both arguments go through std::stoul and std::stoi, which throw on text that is not a number.
  const std::size_t count = argc > 1 ? std::stoul(argv[1]) : 100'000;
  const int runs = argc > 2 ? std::stoi(argv[2]) : 3;
  std::string dir = (std::filesystem::temp_directory_path() / "corvella-contention-XXXXXX");
  // mkdtemp replaces the trailing X characters in `dir` in place with a unique name and creates
  // that folder.
  if (mkdtemp(dir.data()) == nullptr) {
    fmt::print(stderr, "mkdtemp failed\n");
    return 1;
  }
  const std::string path = dir + "/catalog.db";
  const testing::Library lib = testing::make_library(count);

  // This connection is kept and reused for the first import and for every run's full re-import.
  auto scan = open_initialised(path);
  if (!scan) {
    fmt::print(stderr, "open failed: {}\n", scan.error().message());
    return 1;
  }
  auto start = Clock::now();
  // Timed alone first, with no other writers, as the baseline for the runs' re-import times.
  if (auto r = insert_songs_batch(*scan, lib.entries); !r) {
    fmt::print(stderr, "first import failed: {}\n", r.error().message());
    return 1;
  }
  fmt::print("library: {} files, first import alone {:.0f} ms\n", lib.entries.size(),
             ms_since(start));

  std::vector<Tally> tallies = {Tally("one-file import (fresh connection)"),
                                Tally("play-count update"), Tally("playlist save"),
                                Tally("fresh connection, init_database")};
  // Declared outside the runs so watched paths stay unique across all runs, not only within one.
  std::atomic<long> serial{0};
  for (int run = 1; run <= runs; ++run) {
    std::atomic<bool> stop{false};
    std::vector<std::thread> writers;
    writers.emplace_back([&] {
      keep_writing(stop, tallies[0], [&]() -> std::expected<void, CatalogError> {
        auto db = open_initialised(path);
        if (!db) {
          return std::unexpected(db.error());
        }
        // Picks a library entry from the serial number: with serial 2 and 100000 entries, 2 × 7919
        // = 15838 gives entry 15838.
        SongEntry e = lib.entries[static_cast<std::size_t>(serial * 7919) % lib.entries.size()];
        e.filepath = fmt::format("Watched/{}-{}", serial++, e.filename);
        return insert_songs_batch(*db, std::vector<SongEntry>{e});
      });
    });
    writers.emplace_back([&] {
      std::optional<Connection> db;
      // Seeded from the run number, so each run repeats the same ids; the playlist writer adds 100
      // so its stream differs.
      std::mt19937_64 rng(static_cast<std::uint64_t>(run));
      keep_writing(stop, tallies[1], [&]() -> std::expected<void, CatalogError> {
        if (auto opened = reopen(db, path); !opened) {
          return opened;
        }
        // Picks a song id from 1 to `count`.
        return increment_play_count(*db, 1 + static_cast<std::int64_t>(rng() % count));
      });
    });
    writers.emplace_back([&] {
      std::optional<Connection> db;
      std::mt19937_64 rng(static_cast<std::uint64_t>(run) + 100);
      keep_writing(stop, tallies[2], [&]() -> std::expected<void, CatalogError> {
        if (auto opened = reopen(db, path); !opened) {
          return opened;
        }
        return save_playlist(*db, playlist_of(rng));
      });
    });
    writers.emplace_back([&] {
      keep_writing(stop, tallies[3], [&]() -> std::expected<void, CatalogError> {
        auto db = open_initialised(path);
        if (!db) {
          return std::unexpected(db.error());
        }
        // Opening a connection and running init_database is the whole write here.
        return {};
      });
    });
    start = Clock::now();
    auto r = insert_songs_batch(*scan, lib.entries);
    const double took = ms_since(start);
    // Set only after the re-import returns, so the writers keep going for exactly its duration;
    // tallies add up over all runs.
    stop = true;
    for (std::thread& t : writers) {
      t.join();
    }
    // A failed re-import is printed here but is not added to any tally, so it does not change the
    // exit status.
    fmt::print("run {}: full re-import {:.0f} ms{}\n", run, took,
               r ? "" : " FAILED: " + r.error().message());
  }

  long tried = 0, failed = 0;
  double longest = 0;
  fmt::print("\n  {:<36} {:>7} {:>7} {:>12}\n", "writer", "tried", "failed", "longest ms");
  for (const Tally& t : tallies) {
    fmt::print("  {:<36} {:>7} {:>7} {:>12.1f}{}\n", t.kind, t.tried, t.failed, t.longest_ms,
               t.first_error.empty() ? "" : "   first error: " + t.first_error);
    tried += t.tried;
    failed += t.failed;
    longest = std::max(longest, t.longest_ms);
  }
  fmt::print("  {:<36} {:>7} {:>7} {:>12.1f}   (goal: 0 failed)\n", "all writes", tried, failed,
             longest);

  std::error_code ec;
  // Removal errors land in `ec` and are ignored.
  std::filesystem::remove_all(dir, ec);
  // The exit status is 1 when any writer's write failed in any run.
  return failed == 0 ? 0 : 1;
}
