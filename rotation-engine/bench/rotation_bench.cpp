// Rotation benchmark: the rotation view and the session file over a show with 400 occupied
// slots, each beside its floor, the JSON work alone on the same document:
//   View/Build, View/BuildAndWrite  beside  Floor/WriteView (writing a view built beforehand)
//   Session/Read, Session/Load      beside  Floor/Parse (parsing the file's text into a tree)
// and, for reference, Session/Write (the session file's text).
// The goal is each figure within twice its floor.
//
// Usage: corvella_rotation_bench [Google Benchmark flags]. Session/Load writes a temporary file.
#include "corvella/rotation/entry_points.h"
#include "corvella/support/json_codec.h"
#include "corvella/support/json_reader.h"
#include "corvella/support/json_writer.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#include <malloc.h>
#include <string>
#include <unistd.h>

namespace {

using namespace corvella::rotation;
namespace json = corvella::support::json;

constexpr int kSongsPerSinger = 2;
constexpr int kViewSingers = 200; // two full rounds: 400 occupied slots
constexpr int kFileSingers = 155; // a session file of about 300 KB

// A show as the host builds it: every singer with their songs queued and one singer paused.
Session make_show(int singer_count) {
  const corvella::support::ManualClock clock(
      *corvella::support::parse_rfc3339("2024-05-01T20:00:00Z"));
  corvella::support::SeededRandom random(42);
  const Context ctx{clock, random};
  Session s = new_session(ctx);
  std::vector<SingerId> singers;
  for (int i = 0; i < singer_count; ++i) {
    singers.push_back(add_singer(s, fmt::format("Singer {}", i), ctx));
  }
  for (int round = 0; round < kSongsPerSinger; ++round) {
    for (const SingerId& singer : singers) {
      if (!place_solo(s, singer, ctx.new_id<SongId>(), ctx)) {
        std::abort();
      }
    }
  }
  pause_singer(s, singers[7], ctx);
  return s;
}

const Session& view_show() {
  static const Session session = make_show(kViewSingers);
  return session;
}

const Session& file_show() {
  static const Session session = make_show(kFileSingers);
  return session;
}

const std::string& file_text() {
  static const std::string text = session_to_json(file_show());
  return text;
}

void ViewBuild(benchmark::State& state) {
  const Session& s = view_show();
  for (auto _ : state) {
    benchmark::DoNotOptimize(get_rotation_view(s));
  }
}

void ViewBuildAndWrite(benchmark::State& state) {
  const Session& s = view_show();
  for (auto _ : state) {
    benchmark::DoNotOptimize(json::to_json(get_rotation_view(s)));
  }
}

void FloorWriteView(benchmark::State& state) {
  const RotationView view = get_rotation_view(view_show());
  for (auto _ : state) {
    benchmark::DoNotOptimize(json::to_json(view));
  }
  state.counters["bytes"] = static_cast<double>(json::to_json(view).size());
}

void SessionWrite(benchmark::State& state) {
  const Session& s = file_show();
  for (auto _ : state) {
    benchmark::DoNotOptimize(session_to_json(s));
  }
  state.counters["bytes"] = static_cast<double>(file_text().size());
}

void SessionRead(benchmark::State& state) {
  const std::string& text = file_text();
  for (auto _ : state) {
    auto s = session_from_json(text);
    if (!s) {
      state.SkipWithError("the session did not read back");
      break;
    }
    benchmark::DoNotOptimize(s);
  }
}

void SessionLoad(benchmark::State& state) {
  const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     fmt::format("corvella_rotation_bench_{}.json", ::getpid());
  if (!save_session(file_show(), path)) {
    state.SkipWithError("cannot write the session file");
    return;
  }
  for (auto _ : state) {
    auto s = load_session(path);
    if (!s) {
      state.SkipWithError("the session file did not load");
      break;
    }
    benchmark::DoNotOptimize(s);
  }
  std::filesystem::remove(path);
}

void FloorParse(benchmark::State& state) {
  const std::string& text = file_text();
  for (auto _ : state) {
    benchmark::DoNotOptimize(json::parse(text));
  }
}

BENCHMARK(ViewBuild)->Name("View/Build")->Unit(benchmark::kMicrosecond);
BENCHMARK(ViewBuildAndWrite)->Name("View/BuildAndWrite")->Unit(benchmark::kMicrosecond);
BENCHMARK(FloorWriteView)->Name("Floor/WriteView")->Unit(benchmark::kMicrosecond);
BENCHMARK(SessionWrite)->Name("Session/Write")->Unit(benchmark::kMicrosecond);
BENCHMARK(SessionRead)->Name("Session/Read")->Unit(benchmark::kMicrosecond);
BENCHMARK(SessionLoad)->Name("Session/Load")->Unit(benchmark::kMicrosecond);
BENCHMARK(FloorParse)->Name("Floor/Parse")->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
  // Keep freed memory in the process: otherwise every iteration returns its output buffer to the
  // system and faults it back in, and the page-table work of this machine swamps the figures.
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
