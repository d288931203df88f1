// The cost of one dispatched call, for the interface's polling: a name that is not a host
// command (matching only), a command without arguments on an empty show, and a refused argument.
#include "bench_host.h"

#include <benchmark/benchmark.h>

namespace corvella::host {
namespace {

using bench::Host;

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
