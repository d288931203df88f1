// The body of the adapter's POST /invoke: {"command": NAME, "args": VALUE, "window": LABEL},
// read into what the dispatcher takes. The arguments, usually an object but any JSON value, are
// written back as JSON text with every number exactly as the page wrote it, so the command
// table reads what the page sent.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace corvella::host::testing {

struct InvokeBody {
  std::string command;
  std::string args_json = "{}"; // "{}" when the body has no "args"; any JSON value otherwise
  std::string window;           // empty when the body names no window
};

// Errors: "invalid invoke body: " and why.
[[nodiscard]] std::expected<InvokeBody, std::string> read_invoke_body(std::string_view text);

} // namespace corvella::host::testing
