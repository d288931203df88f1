// Library scan speed: a generated tree of empty song files (the naming forms the scanner reads,
// some MP3 files with CD+G partners, a few locked folders), scanned with one describing worker and
// with one per core, beside a plain walk of the same tree (the floor). Prints files per second and
// the ratio of each scan's time to the walk's. Goal: all cores within 2x of the plain walk.
//
// Usage: corvella_catalog_scan_bench [files=100000] [rounds=3] [mode=all|walk|one|many]
// The tree is made under the system's temporary folder and removed at the end. A mode other than
// "all" runs only that measurement (for profiling).
#include "corvella/catalog/directory_walk.h"
#include "corvella/catalog/scanner.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdlib.h>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using corvella::catalog::EntryKind;
using corvella::catalog::WalkEntry;

namespace {

constexpr int kFilesPerFolder = 100;
constexpr int kFoldersPerGroup = 50;

void touch(const fs::path& p) {
  std::ofstream(p, std::ios::binary).flush();
}

// One song file's name in one of the naming forms; every fourth MP3 gets a partner.
std::vector<std::string> song_names(int n) {
  const std::string a = "Artist " + std::to_string(n % 997);
  const std::string t = "Title " + std::to_string(n);
  switch (n % 8) {
  case 0:
    return {"SC" + std::to_string(8000 + n % 1000) + "-0" + std::to_string(n % 10) + " - " + a +
                " - " + t + ".mp3",
            "SC" + std::to_string(8000 + n % 1000) + "-0" + std::to_string(n % 10) + " - " + a +
                " - " + t + ".cdg"};
  case 1:
    return {a + " - " + t + " (sf" + std::to_string(n % 300) + "-07).zip"};
  case 2:
    return {a + " - " + t + " [ZM12-" + std::to_string(n % 20) + "].mp3"};
  case 3:
    return {a + " - " + t + ".mp4"};
  case 4:
    return {"Just " + t + ".avi"};
  case 5:
    return {"ABCDE12-3 - " + t + ".mkv"};
  case 6:
    return {a + " - " + t + ".MP3", a + " - " + t + ".CDG"};
  default:
    return {"notes " + t + ".txt"};
  }
}

// Makes about `files` files below `root`; returns how many it made.
int make_tree(const fs::path& root, int files) {
  int made = 0;
  for (int folder = 0; made < files; ++folder) {
    const fs::path dir = root / ("group " + std::to_string(folder / kFoldersPerGroup)) /
                         ("folder " + std::to_string(folder));
    fs::create_directories(dir);
    for (int i = 0; i < kFilesPerFolder && made < files; ++i) {
      for (const std::string& name : song_names(folder * kFilesPerFolder + i)) {
        touch(dir / name);
        ++made;
      }
    }
    if (folder % 200 == 199) {
      fs::permissions(dir, fs::perms::none); // unreadable (except for root)
    }
  }
  return made;
}

double best_seconds(int rounds, const std::function<std::size_t()>& run, std::size_t& count) {
  double best = 1e30;
  for (int r = 0; r < rounds; ++r) {
    const auto start = std::chrono::steady_clock::now();
    count = run();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count());
  }
  return best;
}

void unlock_all(const fs::path& root) {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_directory(ec)) {
      fs::permissions(it->path(), fs::perms::owner_all, ec);
    }
  }
}

} // namespace

int main(int argc, char** argv) {
  const int files = argc > 1 ? std::atoi(argv[1]) : 100000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  const std::string mode = argc > 3 ? argv[3] : "all";
  const auto wanted = [&](const char* m) { return mode == "all" || mode == m; };
  std::string pattern = (fs::temp_directory_path() / "corvella-scan-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path root = pattern;
  const int made = make_tree(root / "Lib", files);
  std::printf("tree: %d files under %s\n", made, root.c_str());

  std::size_t walked = 0;
  const double walk =
      !wanted("walk")
          ? 1.0
          : best_seconds(
                rounds,
                [&] {
                  std::size_t n = 0;
                  std::vector<fs::path> paths;
                  corvella::catalog::walk_directory(root / "Lib", [&](const WalkEntry& e) {
                    ++n;
                    if (e.kind == EntryKind::RegularFile) {
                      paths.push_back(e.path);
                    }
                  });
                  return n;
                },
                walked);
  const auto scan_with = [&](std::size_t threads, std::size_t& entries) {
    return best_seconds(
        rounds,
        [&] {
          auto scanned = corvella::catalog::scan_library(root / "Lib", threads);
          return scanned ? scanned->size() : 0;
        },
        entries);
  };
  std::size_t one_entries = 0;
  std::size_t all_entries = 0;
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  const double one = wanted("one") ? scan_with(1, one_entries) : 1.0;
  const double all = wanted("many") ? scan_with(0, all_entries) : 1.0;

  const auto per_second = [&](double s) { return static_cast<double>(made) / s; };
  std::printf("plain walk:          %8.1f ms  %10.0f files/s  (%zu entries)\n", walk * 1e3,
              per_second(walk), walked);
  std::printf("scan, 1 thread:      %8.1f ms  %10.0f files/s  (%zu songs)  ratio %.2fx\n",
              one * 1e3, per_second(one), one_entries, one / walk);
  std::printf("scan, %2zu threads:    %8.1f ms  %10.0f files/s  (%zu songs)  ratio %.2fx\n", cores,
              all * 1e3, per_second(all), all_entries, all / walk);
  std::printf("goal: all cores within 2x of the plain walk: %s\n",
              all <= 2 * walk ? "met" : "missed");

  unlock_all(root);
  std::error_code ec;
  fs::remove_all(root, ec);
  return 0;
}
