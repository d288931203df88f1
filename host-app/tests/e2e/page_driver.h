// Drives a page in a real web view from a test: runs script bodies, and waits for the state a
// test checks (never for a fixed time), up to a bound generous enough for the sanitizers on a
// loaded machine.
#pragma once

#include <expected>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <type_traits>
#include <webkit2/webkit2.h>

namespace corvella::host::testing_support {

// How long a test waits for the state it checks before it fails.
inline constexpr int kPatienceMs = 60000;

// Runs the main loop until `done` holds or `timeout_ms` passes; true when `done` held.
bool spin_until(const std::function<bool()>& done, int timeout_ms = kPatienceMs);

// Reads `read()` again and again, running the main loop between reads, until it equals
// `expected` or `timeout_ms` passes; answers what it read last. Compare that with `expected` in
// the test's assertion, so that a failure shows what the test last saw.
template <typename Read, typename Expected>
auto eventually_equal(Read&& read, const Expected& expected, int timeout_ms = kPatienceMs) {
  std::decay_t<decltype(read())> last{};
  spin_until(
      [&] {
        last = read();
        return last == expected;
      },
      timeout_ms);
  return last;
}

// Runs the main loop for `ms` milliseconds: only where a pace is itself what a test does (a probe
// every so often), never to wait for a state, which eventually_equal or spin_until wait for.
void spin_for(int ms);

// Runs what the main loop already has to do (a destroyed window's last signals, an answer posted
// from another thread), and nothing that comes later; at most `limit_ms` of it.
void run_pending(int limit_ms = 5000);

// Runs `body` as an async function in the page; its result as JSON text ("undefined" when it
// has none), or the script's exception message.
std::expected<std::string, std::string> run_script(WebKitWebView* view, const std::string& body,
                                                   int timeout_ms = kPatienceMs);

// Waits until `condition` (a script expression) is true in the page; a failure tells what the
// condition last answered and where the view was.
::testing::AssertionResult wait_for_page(WebKitWebView* view, const std::string& condition,
                                         int timeout_ms = kPatienceMs);

// What the fixture page's loaded view holds once its script ran with the bridge installed before
// it (`window.corvella` and the window's label come from the bridge's document-start script).
inline constexpr const char* kFixturePageReady =
    "window.fixtureReady === true && typeof window.corvella?.invoke === 'function' && "
    "typeof window.corvellaWindowLabel === 'string'";

} // namespace corvella::host::testing_support

namespace std {
// Lets test failures show a script's answer or error.
inline void PrintTo(const expected<string, string>& result, ostream* out) {
  *out << (result ? "answer " + *result : "error " + result.error());
}
} // namespace std
