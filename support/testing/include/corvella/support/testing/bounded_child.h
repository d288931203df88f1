// Running code that could wait forever or take memory without end (as a reader that trusted a
// FIFO or /dev/zero would) in a child process with a deadline and a memory ceiling, so a test
// of such input always ends, whatever the code under test does.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace corvella::support::testing {

// Runs `fn` in a child and gives its lines. Nothing when the child did not finish within
// `deadline` (it is killed) or ended any other way than by returning (for example when it
// went beyond `extra_memory` bytes of new data).
[[nodiscard]] std::optional<std::vector<std::string>>
run_bounded(const std::function<std::vector<std::string>()>& fn,
            std::chrono::milliseconds deadline = std::chrono::seconds(20),
            std::uint64_t extra_memory = std::uint64_t{512} << 20);

} // namespace corvella::support::testing
