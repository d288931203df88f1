/*
 * Starts the program in a child process for the window tests and follows it to its end. The
 * constructor forks and execs, and wait_exit polls for the child's status and keeps it. The
 * destructor ends a child that is still running.
 */
#include "running_program.h"

#include <fcntl.h>
#include <fstream>
#include <glib.h>
#include <iterator>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

namespace corvella::host::testing_support {

namespace fs = std::filesystem;

TempFolder::TempFolder(std::string_view prefix) {
  std::string pattern =
      (fs::temp_directory_path() / ("corvella-" + std::string(prefix) + "-XXXXXX")).string();
  // mkdtemp fills in the six X's in place, so `pattern` must be a writable copy.
  path = mkdtemp(pattern.data());
}

TempFolder::~TempFolder() {
  std::error_code ec;
  fs::remove_all(path, ec);
}

bool eventually(const std::function<bool()>& done, int timeout_ms) {
  // g_get_monotonic_time counts microseconds, hence the factor of 1000: 60000 ms sets the deadline
  // 60 s ahead.
  const gint64 deadline = g_get_monotonic_time() + gint64{timeout_ms} * 1000;
  while (!done()) {
    if (g_get_monotonic_time() > deadline) {
      return false;
    }
    g_usleep(50000);
  }
  return true;
}

RunningProgram::RunningProgram(const fs::path& folder, fs::path stderr_path,
                               const std::function<void()>& child_setup)
    : stderr_path_(std::move(stderr_path)) {
  pid_ = fork();
  if (pid_ == 0) {
    if (chdir(folder.c_str()) != 0) {
      _exit(126);
    }
    // Opened after chdir, so a relative stderr_path is taken from the program's folder.
    const int err = open(stderr_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(err, STDERR_FILENO);
    if (child_setup) {
      child_setup();
    }
    execl(CORVELLA_PROGRAM, CORVELLA_PROGRAM, static_cast<char*>(nullptr));
    _exit(127);
  }
}

RunningProgram::~RunningProgram() {
  if (pid_ > 0 && !status_) {
    kill(pid_, SIGTERM);
    if (!wait_exit(kProgramPatienceMs)) {
      kill(pid_, SIGKILL);
      wait_exit(kProgramPatienceMs);
    }
  }
}

std::optional<int> RunningProgram::wait_exit(int timeout_ms) {
  // Checks every 20 ms without blocking. A timeout of 0 still makes one check, which running()
  // relies on. Once status_ is set, later calls return it at once, since a child can be reaped
  // only once.
  for (int waited = 0; !status_ && waited <= timeout_ms; waited += 20) {
    int raw = 0;
    if (waitpid(pid_, &raw, WNOHANG) == pid_) {
      // A child ended by SIGTERM (signal 15) gives 143.
      status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    } else {
      g_usleep(20000);
    }
  }
  return status_;
}

std::string RunningProgram::standard_error() const {
  std::ifstream in(stderr_path_);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace corvella::host::testing_support
