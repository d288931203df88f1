/*
 * Runs a function in a forked child under a memory ceiling and a deadline, and gives back the
 * lines it wrote. The child lowers its data limit relative to its current size, then hands off to
 * write_lines_and_exit. The parent reads the pipe with poll until end of file or until the
 * deadline passes, and kills the child if it did not finish. It then reaps the child and accepts
 * the lines only on a zero exit status.
 */
#include "corvella/support/testing/bounded_child.h"

#include "child_lines.h"

#include <csignal>
#include <fstream>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace corvella::support::testing {
namespace {

// The process's data size in bytes (VmData), 0 when it cannot be read.
std::uint64_t data_size() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmData:", 0) == 0) {
      // The field is given in kB, hence the multiplication by 1024.
      return std::stoull(line.substr(7)) * 1024;
    }
  }
  return 0;
}

[[noreturn]] void run_child(int out, const std::function<std::vector<std::string>()>& fn,
                            std::uint64_t extra_memory) {
  // The ceiling is the current size plus extra_memory, so only new allocation counts against it;
  // when the size cannot be read, no limit is set.
  if (const std::uint64_t now = data_size(); now > 0) {
    const rlimit limit{now + extra_memory, now + extra_memory};
    ::setrlimit(RLIMIT_DATA, &limit);
  }
  detail::write_lines_and_exit(out, fn);
}

} // namespace

std::optional<std::vector<std::string>>
run_bounded(const std::function<std::vector<std::string>()>& fn, std::chrono::milliseconds deadline,
            std::uint64_t extra_memory) {
  int fds[2];
  if (::pipe(fds) != 0) {
    return std::nullopt;
  }
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    run_child(fds[1], fn, extra_memory);
  }
  ::close(fds[1]);
  std::string text;
  const auto end = std::chrono::steady_clock::now() + deadline;
  bool ended = false;
  while (child > 0 && !ended) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    pollfd p{fds[0], POLLIN, 0};
    // A timeout or a failed poll ends the loop with ended still false, which leads to the kill
    // below.
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
      break;
    }
    char buffer[4096];
    const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    // read returns 0 only once every write end is closed, which is why the parent closed its own
    // copy first. Reading while waiting also keeps the pipe from filling up and blocking the
    // child.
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
  // This also reaps a child that was just killed, so no zombie is left.
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return std::nullopt;
  }
  return detail::split_lines(text);
}

} // namespace corvella::support::testing
