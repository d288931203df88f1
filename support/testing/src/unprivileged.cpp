/*
 * Runs test code where file permission bits apply. When not root, the function runs in this
 * process. As root it forks a child that drops to nobody's group and user, then writes its lines
 * through write_lines_and_exit. The parent reads to end of file, reaps the child and maps its exit
 * status to a skip, a test failure or success.
 */
#include "corvella/support/testing/unprivileged.h"

#include "child_lines.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace corvella::support::testing {
namespace {

constexpr uid_t kNobody = 65534;
// The child's exit status when it cannot become "nobody", its own beside
// `detail::kCannotWriteLines`; any other ending is a failure of the code under test.
constexpr int kCannotDropPrivileges = 77;

[[noreturn]] void run_child(int out, const std::function<std::vector<std::string>()>& fn) {
  // The order matters: supplementary groups and the group id can only be changed while still root,
  // so setuid comes last.
  if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
    ::_exit(kCannotDropPrivileges);
  }
  detail::write_lines_and_exit(out, fn);
}

std::string read_all(int fd) {
  std::string text;
  char buffer[4096];
  // Reading to end of file before waiting keeps a child with much output from blocking on a full
  // pipe.
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

} // namespace

std::optional<std::vector<std::string>>
run_unprivileged(const std::function<std::vector<std::string>()>& fn) {
  // Without root the permission bits already apply, so fn runs in this process.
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
  // The call is retried on EINTR so a signal to the parent does not leave status unset.
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // Only status 77 means privileges could not be dropped; 78 or any other nonzero status falls
  // through to a failure below.
  if (WIFEXITED(status) && WEXITSTATUS(status) == kCannotDropPrivileges) {
    return std::nullopt;
  }
  if (WIFSIGNALED(status)) {
    ADD_FAILURE() << "the unprivileged child was killed by signal " << WTERMSIG(status);
  } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    ADD_FAILURE() << "the unprivileged child exited with status " << WEXITSTATUS(status);
  }
  return detail::split_lines(text);
}

} // namespace corvella::support::testing
