// The host's side of the page bridge, as the shell sees it: a command name, its JSON arguments
// as text, the label of the window whose page made the call, and a completion that answers the
// page.
#pragma once

#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace corvella::host {

// The command's result as JSON text, or its error text.
using CommandAnswer = std::expected<std::string, std::string>;
using CommandCompletion = std::function<void(CommandAnswer)>;

// Returns false when `name` is not a host command (then `done` is never called); otherwise
// `done` is called exactly once, from any thread, before or after the handler returns.
using CommandHandler = std::function<bool(std::string_view name, std::string_view args_json,
                                          std::string_view window_label, CommandCompletion done)>;

} // namespace corvella::host
