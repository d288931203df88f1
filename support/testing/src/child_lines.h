// What the test helpers that run code in a child process share: the child writes the lines its
// code gave to a pipe, one '\n' after each, and the parent splits what arrived into lines again.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace corvella::support::testing::detail {

// The child's exit status when its lines could not be written.
inline constexpr int kCannotWriteLines = 78;

// Runs `fn`, writes its lines to `out` and ends the process: status 0 when every byte was
// written, `kCannotWriteLines` otherwise. Only for a child process.
[[noreturn]] void write_lines_and_exit(int out,
                                       const std::function<std::vector<std::string>()>& fn);

// The lines of `text`, each ended by '\n'; text after the last '\n' is not a line.
[[nodiscard]] std::vector<std::string> split_lines(const std::string& text);

} // namespace corvella::support::testing::detail
