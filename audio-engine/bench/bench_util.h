// Small helpers for the audio benchmark programs: CPU and wall timers, a test signal, and a run
// of the benchmark itself in a new process.
#pragma once

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace corvella::audio::bench {

inline double thread_cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

inline double wall_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// `seconds` of 44.1 kHz stereo: a few tones with a slow vibrato and a little noise.
inline std::vector<float> music_like(double seconds, std::uint32_t rate = 44100) {
  const auto frames = static_cast<std::size_t>(seconds * rate);
  std::vector<float> out(frames * 2);
  std::uint32_t x = 12345;
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / rate;
    const double vib = 1.0 + 0.01 * std::sin(2 * std::numbers::pi * 5.0 * t);
    const double l = 0.3 * std::sin(2 * std::numbers::pi * 220.0 * vib * t) +
                     0.2 * std::sin(2 * std::numbers::pi * 330.0 * t) +
                     0.1 * std::sin(2 * std::numbers::pi * 1760.0 * t);
    x = x * 1664525u + 1013904223u;
    const double noise = (static_cast<double>(x >> 8) / 16777216.0 - 0.5) * 0.02;
    out[2 * i] = static_cast<float>(l + noise);
    out[2 * i + 1] = static_cast<float>(0.8 * l - noise);
  }
  return out;
}

// The argument vector of `args` for posix_spawn: pointers into the strings, which must outlive
// it, ending in a null pointer.
inline std::vector<char*> argv_of(std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (auto& a : args) {
    argv.push_back(a.data());
  }
  argv.push_back(nullptr);
  return argv;
}

// Runs this program again with `args` (its own options naming what the child measures) and gives
// the number the child prints on its standard output. A child that fails ends the benchmark with
// "{what} run failed".
inline double number_from_child(std::vector<std::string> args, const char* what) {
  args.insert(args.begin(), "/proc/self/exe");
  std::vector<char*> argv = argv_of(args);
  int fds[2];
  if (pipe(fds) != 0) {
    std::exit(1);
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  char text[64] = {};
  const ssize_t got = read(fds[0], text, sizeof text - 1);
  close(fds[0]);
  int status = 0;
  if (spawned != 0 || waitpid(pid, &status, 0) < 0 || got <= 0 || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s run failed\n", what);
    std::exit(1);
  }
  return std::atof(text);
}

} // namespace corvella::audio::bench
