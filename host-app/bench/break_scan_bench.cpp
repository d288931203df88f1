// Break-music scan speed: "scan_break_tracks_cmd" over a generated folder of music files (a few
// other files among them), beside a plain walk of the same folder (the floor). For each size it
// times the first scan into an empty playlist (walk, describe, append, save) and a second scan
// of the same folder, whose tracks are all listed already (walk, describe, nothing appended,
// save), and the save alone (the part spent under the playlist's lock). The goal is a cost linear
// in the number of files: each scan's time per file stays flat from the smallest size to the
// largest, within a small multiple of the walk's.
//
// Usage: corvella_host_break_scan_bench [files...] (default 5000 30000 100000). Works in a
// temporary folder that it removes at the end; each size gets a fresh catalog.
#include "corvella/catalog/directory_walk.h"
#include "corvella/host/commands/break_track_commands.h"
#include "corvella/host/library/break_track_store.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <functional>
#include <stdlib.h>
#include <string>
#include <string_view>
#include <vector>

namespace corvella::host {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kFilesPerFolder = 200;

// One file name; seven in eight are music files, in the listed extensions and letter cases.
std::string file_name(int n) {
  static constexpr std::string_view kExtensions[] = {"mp3", "flac", "ogg", "MP3",
                                                     "wav", "m4a",  "mp3", "txt"};
  return fmt::format("Artist {} - Title {}.{}", n % 991, n, kExtensions[n % 8]);
}

// Makes `files` empty files in folders of kFilesPerFolder below `root`; returns the music files.
int make_tree(const fs::path& root, int files) {
  int music = 0;
  for (int n = 0; n < files; ++n) {
    const fs::path folder = root / fmt::format("album {}", n / kFilesPerFolder);
    if (n % kFilesPerFolder == 0) {
      fs::create_directories(folder);
    }
    std::ofstream(folder / file_name(n), std::ios::binary).flush();
    music += n % 8 != 7 ? 1 : 0;
  }
  return music;
}

double seconds(const std::function<void()>& run) {
  const auto start = Clock::now();
  run();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void row(const fs::path& work, int files) {
  const fs::path folder = work / fmt::format("music-{}", files);
  const int music = make_tree(folder, files);
  std::size_t walked = 0;
  const double walk = seconds([&] {
    catalog::walk_directory(folder, [&](const catalog::WalkEntry& e) {
      walked += e.kind == catalog::EntryKind::RegularFile ? 1 : 0;
    });
  });
  Guarded<BreakTrackState> state;
  state.lock()->db_path = work / fmt::format("catalog-{}.db", files);
  std::size_t first_added = 0;
  std::size_t second_added = 0;
  const double first = seconds([&] {
    auto added = commands::scan_break_tracks_cmd(state, folder.string());
    first_added = added ? added->size() : 0;
  });
  const double second = seconds([&] {
    auto added = commands::scan_break_tracks_cmd(state, folder.string());
    second_added = added ? added->size() : 0;
  });
  // The part of a scan spent under the playlist's lock: the save of the whole playlist.
  const double save = seconds([&] {
    auto locked = state.lock();
    if (auto saved = persist_break_track_playlist(locked->db_path, locked->playlist); !saved) {
      fmt::print(stderr, "save failed: {}\n", saved.error());
      std::exit(1);
    }
  });
  const auto per_file_us = [&](double s) { return s * 1e6 / files; };
  fmt::print("{:>7} files ({:>6} music) | walk {:8.1f} ms {:5.2f} us/file | "
             "first scan {:8.1f} ms {:5.2f} us/file ({} added, {:.1f}x walk) | "
             "rescan {:8.1f} ms {:5.2f} us/file ({} added, {:.1f}x walk) | save alone {:7.1f} ms\n",
             files, music, walk * 1e3, per_file_us(walk), first * 1e3, per_file_us(first),
             first_added, first / walk, second * 1e3, per_file_us(second), second_added,
             second / walk, save * 1e3);
  if (walked != static_cast<std::size_t>(files) || first_added != static_cast<std::size_t>(music) ||
      second_added != 0) {
    fmt::print(stderr, "unexpected counts: walked {}, added {} then {}\n", walked, first_added,
               second_added);
    std::exit(1);
  }
  fs::remove_all(folder);
}

} // namespace
} // namespace corvella::host

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) {
    sizes.push_back(std::atoi(argv[i]));
  }
  if (sizes.empty()) {
    sizes = {5000, 30000, 100000};
  }
  std::string pattern = (fs::temp_directory_path() / "corvella-break-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  for (const int files : sizes) {
    corvella::host::row(pattern, files);
  }
  std::error_code ec;
  fs::remove_all(pattern, ec);
  return 0;
}
