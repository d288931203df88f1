// The cost of one dispatched call, for the interface's polling: a name that is not a host
// command (matching only), a command without arguments on an empty show, and a refused argument.
#include "corvella/host/shell/dispatcher.h"

#include <benchmark/benchmark.h>

namespace corvella::host {
namespace {

class NullSink final : public EventSink {
public:
  void emit(std::string_view, std::string) override {}
};

class NoWindows final : public WindowFacility {
public:
  AppWindow* find_window(std::string_view) override { return nullptr; }
};

struct Host {
  Host()
      : queue(make_audio_queue()), state(SharedStateInit{.cmd_tx = queue.first,
                                                         .db_path = kCatalogFileName,
                                                         .library_path = std::nullopt,
                                                         .playlist = {},
                                                         .session = nullptr}) {}
  std::pair<AudioCmdSender, AudioCmdReceiver> queue;
  SharedState state;
  NullSink sink;
  NoWindows windows;
  Dispatcher dispatcher{state, AppHandle(sink, windows),
                        [](std::function<void()> task) { task(); }};
};

void run(benchmark::State& bench, std::string_view name, std::string_view args) {
  Host host;
  std::size_t answered = 0;
  for (auto _ : bench) {
    const Dispatch d = host.dispatcher.dispatch(
        name, CallArgs::json(args), [&](const Answer& a) { answered += a.has_value(); });
    benchmark::DoNotOptimize(d);
  }
  benchmark::DoNotOptimize(answered);
}

void BM_UnknownName(benchmark::State& s) {
  run(s, "get_singerz", "{}");
}
void BM_GetNextUpEmptyShow(benchmark::State& s) {
  run(s, "get_next_up", "{}");
}
void BM_RefusedArgument(benchmark::State& s) {
  run(s, "move_singer", R"({"requestId":"x","toRound":-1,"toPosition":0})");
}

BENCHMARK(BM_UnknownName);
BENCHMARK(BM_GetNextUpEmptyShow);
BENCHMARK(BM_RefusedArgument);

} // namespace
} // namespace corvella::host

BENCHMARK_MAIN();
