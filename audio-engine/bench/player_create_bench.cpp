// Time to create the audio player, whose constructor makes the pitch and tempo processing's FFT
// plans: on a program's first start (no wisdom file yet: the plans are measured and saved) and
// on later starts (the plans loaded from the wisdom file). Each creation runs in a new process,
// as a start of the program does; over a null output, and through Player::create on SDL's dummy
// driver (which adds opening the output device).
#include "bench_util.h"
#include "corvella/audio/output/null_output.h"
#include "corvella/audio/player.h"
#include "temp_dir.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace corvella::audio;

namespace {

constexpr int kRuns = 5;
constexpr double kGoalMs = 50.0;

// The child: creates one player with `wisdom` and prints the milliseconds it took (its
// destruction, which waits for the output's thread, is not counted).
int create_once(const char* how, const char* wisdom) {
  double took = 0.0;
  if (std::string(how) == "sdl") {
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    const double start = bench::wall_seconds();
    auto player = Player::create(wisdom);
    took = bench::wall_seconds() - start;
    if (!player) {
      std::fprintf(stderr, "%s\n", player.error().message().c_str());
      return 1;
    }
  } else {
    const double start = bench::wall_seconds();
    Player player(std::make_unique<output::NullOutput>(),
                  corvella::support::SteadyClock::instance(), wisdom);
    took = bench::wall_seconds() - start;
  }
  std::printf("%.6f\n", took * 1e3);
  return 0;
}

// Runs this program as a child creating one player; its milliseconds.
double create_in_new_process(const std::string& how, const std::filesystem::path& wisdom) {
  return bench::number_from_child({"--create", how, wisdom.string()}, "player creation");
}

void row(const char* label, const std::vector<double>& ms) {
  std::printf("%-34s", label);
  double best = 1e9;
  double worst = 0.0;
  for (const double m : ms) {
    std::printf(" %8.2f", m);
    best = std::min(best, m);
    worst = std::max(worst, m);
  }
  std::printf("   best %8.2f  worst %8.2f ms\n", best, worst);
}

} // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--create") {
    return create_once(argv[2], argv[3]);
  }
  testing::TempDir dir;
  const auto wisdom = dir.path() / "karaoke_fftw_wisdom.txt";
  std::printf("audio player creation, each in a new process, %d runs (ms); goal for later "
              "starts: under %.0f ms\n",
              kRuns, kGoalMs);
  for (const std::string how : {"null", "sdl"}) {
    std::vector<double> first;
    std::vector<double> later;
    for (int i = 0; i < kRuns; ++i) {
      std::filesystem::remove(wisdom);
      first.push_back(create_in_new_process(how, wisdom));
    }
    for (int i = 0; i < kRuns; ++i) {
      later.push_back(create_in_new_process(how, wisdom));
    }
    const std::string output = how == "null" ? "null output" : "SDL dummy driver";
    row(("first start (" + output + ")").c_str(), first);
    row(("later starts (" + output + ")").c_str(), later);
    int under = 0;
    for (const double m : later) {
      under += m < kGoalMs ? 1 : 0;
    }
    std::printf("%-34s %d of %d later starts under %.0f ms\n", "", under, kRuns, kGoalMs);
  }
  return 0;
}
