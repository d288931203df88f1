// Time from play_file to the first mixed sample for a 5 MB mp3, loose and inside zip archives
// with each entry method, beside the command-line tools reading or decompressing the same bytes;
// and the loose file with pitch +3 (through the pitch and tempo processing), the first time in
// a process and later, beside the neutral play.
#include "bench_util.h"
#include "corvella/audio/output/null_output.h"
#include "corvella/audio/player.h"
#include "corvella/audio/testing/audio_fixtures.h"
#include "temp_dir.h"
#include "zip_writer.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace corvella::audio;
namespace zf = zip_format;

namespace {

constexpr int kRuns = 7;

using corvella::support::SteadyClock;

// play_file of `path` on `player` (over `null`), to the first mixed sample; in seconds.
double play_once(Player& player, output::NullOutput& null, const std::filesystem::path& path) {
  const double start = bench::wall_seconds();
  auto source = player.play_file(path);
  const auto first = null.pull(1);
  const double took = bench::wall_seconds() - start;
  if (!source) {
    std::fprintf(stderr, "play failed: %s\n", source.error().message().c_str());
    std::exit(1);
  }
  (void)first;
  return took;
}

// The best of a few plays on fresh players at `pitch` semitones (0 plays the decoder itself).
double play_to_first_sample(const std::filesystem::path& path, float pitch = 0.0f) {
  double best = 1e9;
  for (int i = 0; i < kRuns; ++i) {
    auto out = std::make_unique<output::NullOutput>();
    auto* null = out.get();
    Player player(std::move(out), SteadyClock::instance());
    player.set_pitch(pitch);
    best = std::min(best, play_once(player, *null, path));
  }
  return best;
}

// Runs this program again to play `path` at `pitch` once on its first player, so that the play
// meets a process where nothing ran before; gives the best of a few such runs' times.
double first_play_in_new_process(const std::filesystem::path& path, float pitch) {
  double best = 1e9;
  for (int i = 0; i < kRuns; ++i) {
    best =
        std::min(best, bench::number_from_child(
                           {"--first-play", path.string(), std::to_string(pitch)}, "first play"));
  }
  return best;
}

// The child side of `first_play_in_new_process`: prints the seconds the play took.
int first_play(const char* path, const char* pitch) {
  auto out = std::make_unique<output::NullOutput>();
  auto* null = out.get();
  Player player(std::move(out), SteadyClock::instance()); // makes the FFT plans
  player.set_pitch(static_cast<float>(std::atof(pitch)));
  std::printf("%.9f\n", play_once(player, *null, path));
  return 0;
}

// Runs `argv` with its output sent to /dev/null; gives the best wall time, or -1 when it fails.
double run_tool(std::vector<std::string> args) {
  auto argv = bench::argv_of(args);
  double best = 1e9;
  for (int i = 0; i < kRuns; ++i) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const double start = bench::wall_seconds();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
      posix_spawn_file_actions_destroy(&actions);
      return -1.0;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const double took = bench::wall_seconds() - start;
    posix_spawn_file_actions_destroy(&actions);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      return -1.0;
    }
    best = std::min(best, took);
  }
  return best;
}

void write_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> make_mp3(const testing::TempDir& dir) {
  // About 320 s at 128 kbit/s gives 5 MB.
  const auto samples = bench::music_like(320.0);
  std::vector<std::int16_t> pcm(samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i) {
    pcm[i] = static_cast<std::int16_t>(std::clamp(samples[i], -1.0f, 1.0f) * 32767.0f);
  }
  const auto wav = dir.path() / "song.wav";
  write_bytes(wav, testing::make_wav(pcm, 2, 44100));
  const auto mp3 = dir.path() / "encoded.mp3";
  const std::string command = "lame --quiet -b 128 '" + wav.string() + "' '" + mp3.string() + "'";
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "lame failed\n");
    std::exit(1);
  }
  return testing::read_file(mp3.string());
}

void report(const char* what, double ours, const char* tool, double theirs) {
  if (theirs < 0) {
    std::printf("%-14s play_file to first sample %7.2f ms   %-22s (not available)\n", what,
                ours * 1e3, tool);
    return;
  }
  std::printf("%-14s play_file to first sample %7.2f ms   %-22s %7.2f ms   ratio %.2f\n", what,
              ours * 1e3, tool, theirs * 1e3, ours / theirs);
}

} // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--first-play") {
    return first_play(argv[2], argv[3]);
  }
  testing::TempDir dir;
  const auto mp3 = make_mp3(dir);
  std::printf("mp3: %.2f MB\n", static_cast<double>(mp3.size()) / 1e6);
  const auto loose = dir.path() / "song.mp3";
  write_bytes(loose, mp3);

  // The first player of a process makes the FFT plans; plays on it do not wait for them.
  const double create_start = bench::wall_seconds();
  { Player first(std::make_unique<output::NullOutput>(), SteadyClock::instance()); }
  std::printf("first player created (FFT plans made)        %7.2f ms\n",
              (bench::wall_seconds() - create_start) * 1e3);
  report("pitch +3 first", first_play_in_new_process(loose, 3.0f), "neutral first",
         first_play_in_new_process(loose, 0.0f));
  const double neutral = play_to_first_sample(loose);
  report("pitch +3 later", play_to_first_sample(loose, 3.0f), "neutral later", neutral);

  report("loose", neutral, "cat", run_tool({"cat", loose.string()}));

  struct Method {
    std::uint16_t id;
    const char* name;
  };
  for (const Method m : {Method{zf::kMethodStored, "stored"}, Method{zf::kMethodDeflate, "deflate"},
                         Method{zf::kMethodBzip2, "bzip2"}, Method{zf::kMethodZstd, "zstd"}}) {
    const auto zip = dir.path() / (std::string(m.name) + ".zip");
    write_bytes(zip, testing::ZipWriter::build({{"Artist - Song.mp3", mp3, m.id}}));
    const double ours = play_to_first_sample(zip);
    const std::string label = std::string("zip ") + m.name;
    if (m.id == zf::kMethodZstd) {
      const auto raw = dir.path() / "song.zst";
      write_bytes(raw, testing::compress_for_zip(m.id, mp3));
      report(label.c_str(), ours, "zstd -dc (same stream)",
             run_tool({"zstd", "-q", "-dc", raw.string()}));
      continue;
    }
    report(label.c_str(), ours, "unzip -p", run_tool({"unzip", "-p", zip.string()}));
    if (m.id == zf::kMethodBzip2) {
      const auto raw = dir.path() / "song.bz2";
      write_bytes(raw, testing::compress_for_zip(m.id, mp3));
      report(label.c_str(), ours, "bzip2 -dc (same stream)",
             run_tool({"bzip2", "-dc", raw.string()}));
    }
  }
  return 0;
}
