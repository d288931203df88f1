// A fatal start-up error: its message goes to standard error and the process ends at once with
// exit status 101, running no destructor and no exit handler.
#pragma once

#include <string_view>

namespace corvella::host {

inline constexpr int kFatalExitStatus = 101;

[[noreturn]] void fatal_error(std::string_view message);

} // namespace corvella::host
