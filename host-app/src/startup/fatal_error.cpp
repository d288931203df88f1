/*
 * Prints a fatal message and ends the process at once with kFatalExitStatus, running no
 * destructors.
 */
#include "corvella/host/startup/fatal_error.h"

#include <cstdio>
#include <cstdlib>

namespace corvella::host {

void fatal_error(std::string_view message) {
  // The %.*s format is used because a string_view need not end in a null byte.
  std::fprintf(stderr, "fatal error: %.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  std::_Exit(kFatalExitStatus);
}

} // namespace corvella::host
