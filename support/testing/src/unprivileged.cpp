#include "corvella/support/testing/unprivileged.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace corvella::support::testing {
namespace {

constexpr uid_t kNobody = 65534;
// The child's exit statuses of its own; any other ending is a failure of the code under test.
constexpr int kCannotDropPrivileges = 77;
constexpr int kCannotWriteLines = 78;

bool write_all(int fd, const std::string& text) {
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n <= 0) {
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

[[noreturn]] void run_child(int out, const std::function<std::vector<std::string>()>& fn) {
  if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
    ::_exit(kCannotDropPrivileges);
  }
  std::string text;
  for (const std::string& line : fn()) {
    text += line;
    text += '\n';
  }
  ::_exit(write_all(out, text) ? 0 : kCannotWriteLines);
}

std::string read_all(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
    lines.push_back(text.substr(start, nl - start));
  }
  return lines;
}

} // namespace

std::optional<std::vector<std::string>>
run_unprivileged(const std::function<std::vector<std::string>()>& fn) {
  if (::geteuid() != 0) {
    return fn();
  }
  int fds[2];
  if (::pipe(fds) != 0) {
    ADD_FAILURE() << "cannot make a pipe to the unprivileged child";
    return std::vector<std::string>{};
  }
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    ADD_FAILURE() << "cannot start the unprivileged child";
    return std::vector<std::string>{};
  }
  if (child == 0) {
    ::close(fds[0]);
    run_child(fds[1], fn);
  }
  ::close(fds[1]);
  const std::string text = read_all(fds[0]);
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == kCannotDropPrivileges) {
    return std::nullopt;
  }
  if (WIFSIGNALED(status)) {
    ADD_FAILURE() << "the unprivileged child was killed by signal " << WTERMSIG(status);
  } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    ADD_FAILURE() << "the unprivileged child exited with status " << WEXITSTATUS(status);
  }
  return split_lines(text);
}

} // namespace corvella::support::testing
