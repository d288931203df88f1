// Runs one page call through the dispatcher the way the shell does: one call at a time, with
// the calling window's label, and waits for the answer (asynchronous commands answer later, from
// a task's thread). Any thread; calls from several connections take turns.
#pragma once

#include "corvella/host/shell/dispatcher.h"
#include "invoke_body.h"

#include <mutex>

namespace corvella::host::testing {

class HostCaller {
public:
  explicit HostCaller(const Dispatcher& dispatcher) : dispatcher_(dispatcher) {}

  // The command's answer, or the shell's "Command {} not found" for a name that is no command.
  [[nodiscard]] Answer call(const InvokeBody& body);

private:
  const Dispatcher& dispatcher_;
  std::mutex turn_; // held for the length of one `dispatch`
};

} // namespace corvella::host::testing
