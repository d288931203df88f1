// Test helpers for the scanner and the break-music scan: files in a temporary folder, and a way
// to run code where permission bits hold (root ignores them, so it runs in a child process with
// the unprivileged "nobody" identity).
#pragma once

#include "test_db.h"

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace corvella::catalog::testing {

// Creates `path` (and its folders) holding `size` zero bytes.
inline void touch(const std::filesystem::path& path, std::size_t size = 0) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << std::string(size, '\0');
}

// A temporary folder that others may enter (mkdtemp makes it private), removed at the end with
// every permission restored first.
class OpenTempDir {
public:
  OpenTempDir() {
    std::filesystem::permissions(
        dir_.path(), std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                         std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                         std::filesystem::perms::others_exec);
  }
  ~OpenTempDir() {
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(dir_.path(), ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      if (it->is_directory(ec) && !it->is_symlink(ec)) {
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, ec);
      }
    }
  }
  [[nodiscard]] const std::filesystem::path& path() const { return dir_.path(); }

private:
  TempDir dir_;
};

// Makes `dir` unreadable and unsearchable for everyone but root.
inline void lock_folder(const std::filesystem::path& dir) {
  std::filesystem::permissions(dir, std::filesystem::perms::none);
}

// Runs `fn` where permission bits are enforced and returns the lines it produced: directly when
// not root, otherwise in a child process that gives up root first. Nothing when the child could
// not run (the test is then skipped by the caller).
inline std::optional<std::vector<std::string>>
run_unprivileged(const std::function<std::vector<std::string>()>& fn) {
  if (::geteuid() != 0) {
    return fn();
  }
  int fds[2];
  if (::pipe(fds) != 0) {
    return std::nullopt;
  }
  const pid_t child = ::fork();
  if (child < 0) {
    return std::nullopt;
  }
  if (child == 0) {
    ::close(fds[0]);
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
      ::_exit(3);
    }
    std::string out;
    for (const std::string& line : fn()) {
      out += line;
      out += '\n';
    }
    const char* p = out.data();
    std::size_t left = out.size();
    while (left > 0) {
      const ssize_t n = ::write(fds[1], p, left);
      if (n <= 0) {
        ::_exit(4);
      }
      p += n;
      left -= static_cast<std::size_t>(n);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return std::nullopt;
  }
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
    lines.push_back(text.substr(start, nl - start));
  }
  return lines;
}

} // namespace corvella::catalog::testing
