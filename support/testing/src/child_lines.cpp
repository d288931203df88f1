/*
 * Holds the child-process plumbing the helpers share: write_lines_and_exit joins the function's
 * lines with '\n', writes them to a pipe and ends the process, and split_lines turns the received
 * text back into the same lines.
 */
#include "child_lines.h"

#include <unistd.h>

namespace corvella::support::testing::detail {
namespace {

bool write_all(int fd, const std::string& text) {
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    // A partial write is continued from where it stopped; an error or a zero-byte write gives up.
    if (n <= 0) {
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

} // namespace

// _exit skips atexit handlers and stdio flushing, so the forked copy does not repeat cleanup
// inherited from the parent.
void write_lines_and_exit(int out, const std::function<std::vector<std::string>()>& fn) {
  std::string text;
  for (const std::string& line : fn()) {
    text += line;
    text += '\n';
  }
  ::_exit(write_all(out, text) ? 0 : kCannotWriteLines);
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // "a\n\nb\n" gives "a", "" and "b"; text after the last '\n', as from an interrupted write, is
  // dropped.
  for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
    lines.push_back(text.substr(start, nl - start));
  }
  return lines;
}

} // namespace corvella::support::testing::detail
