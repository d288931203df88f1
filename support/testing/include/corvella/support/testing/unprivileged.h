// Running test code where file permission bits hold. Root ignores them, so as root the code runs
// in a child process that first becomes the unprivileged "nobody" user; the files it reads must
// then be reachable by everyone (see `OpenTempDir`).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace corvella::support::testing {

// Runs `fn` and returns the lines it gave: directly when not root, otherwise in the child.
// Nothing only when the child could not give up root here; the caller then skips the test.
// A child that ends any other way than by returning (a crash, a signal, a sanitizer report, a
// failed write of its lines), or that cannot be started, fails the test, and the lines that did
// arrive come back.
[[nodiscard]] std::optional<std::vector<std::string>>
run_unprivileged(const std::function<std::vector<std::string>()>& fn);

} // namespace corvella::support::testing
