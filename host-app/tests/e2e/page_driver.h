// Drives a page in a real web view from a test: runs script bodies, waits with a bound.
#pragma once

#include <expected>
#include <functional>
#include <ostream>
#include <string>
#include <webkit2/webkit2.h>

namespace corvella::host::testing_support {

// Runs the main loop until `done` holds or `timeout_ms` passes; true when `done` held.
bool spin_until(const std::function<bool()>& done, int timeout_ms = 20000);

// Spins the main loop for `ms` milliseconds.
void spin_for(int ms);

// Runs `body` as an async function in the page; its result as JSON text ("undefined" when it
// has none), or the script's exception message.
std::expected<std::string, std::string> run_script(WebKitWebView* view, const std::string& body);

// Waits until `condition` (a script expression) is true in the page.
bool wait_for_page(WebKitWebView* view, const std::string& condition);

} // namespace corvella::host::testing_support

namespace std {
// Lets test failures show a script's answer or error.
inline void PrintTo(const expected<string, string>& result, ostream* out) {
  *out << (result ? "answer " + *result : "error " + result.error());
}
} // namespace std
