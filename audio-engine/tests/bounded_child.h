// Running code that could wait forever or take memory without end (as a reader that trusted a
// FIFO or /dev/zero would) in a child process with a deadline and a memory ceiling, so a test
// of such input always ends, whatever the code under test does.
#pragma once

#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace corvella::audio::testing {

namespace bounded_detail {

// The process's data size in bytes (VmData), 0 when it cannot be read.
inline std::uint64_t data_size() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmData:", 0) == 0) {
      return std::stoull(line.substr(7)) * 1024;
    }
  }
  return 0;
}

[[noreturn]] inline void run_child(int out, const std::function<std::vector<std::string>()>& fn,
                                   std::uint64_t extra_memory) {
  if (const std::uint64_t now = data_size(); now > 0) {
    const rlimit limit{now + extra_memory, now + extra_memory};
    ::setrlimit(RLIMIT_DATA, &limit);
  }
  std::string text;
  for (const std::string& line : fn()) {
    text += line + '\n';
  }
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(out, text.data() + done, text.size() - done);
    if (n <= 0) {
      ::_exit(2);
    }
    done += static_cast<std::size_t>(n);
  }
  ::_exit(0);
}

} // namespace bounded_detail

// Runs `fn` in a child and gives its lines. Nothing when the child did not finish within
// `deadline` (it is killed) or ended any other way than by returning (for example when it
// went beyond `extra_memory` bytes of new data).
inline std::optional<std::vector<std::string>>
run_bounded(const std::function<std::vector<std::string>()>& fn,
            std::chrono::milliseconds deadline = std::chrono::seconds(20),
            std::uint64_t extra_memory = std::uint64_t{512} << 20) {
  int fds[2];
  if (::pipe(fds) != 0) {
    return std::nullopt;
  }
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    bounded_detail::run_child(fds[1], fn, extra_memory);
  }
  ::close(fds[1]);
  std::string text;
  const auto end = std::chrono::steady_clock::now() + deadline;
  bool ended = false;
  while (child > 0 && !ended) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    pollfd p{fds[0], POLLIN, 0};
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
      break;
    }
    char buffer[4096];
    const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    ended = n <= 0;
    text.append(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
  }
  ::close(fds[0]);
  if (child < 0) {
    return std::nullopt;
  }
  if (!ended) {
    ::kill(child, SIGKILL);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return std::nullopt;
  }
  std::vector<std::string> lines;
  for (std::size_t start = 0, nl; (nl = text.find('\n', start)) != std::string::npos;
       start = nl + 1) {
    lines.push_back(text.substr(start, nl - start));
  }
  return lines;
}

} // namespace corvella::audio::testing
