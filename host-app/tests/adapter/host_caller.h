// Runs one page call through the program's own command handler (the dispatcher, with the
// calling window's label) the way the shell does: one call at a time. Waits for the answer,
// which asynchronous commands give later from a task's thread. Any thread; calls from several
// connections take turns.
#pragma once

#include "corvella/host/command_table/dispatcher.h"
#include "corvella/host/shell/command_handler.h"
#include "invoke_body.h"

#include <mutex>

namespace corvella::host::testing {

class HostCaller {
public:
  // Borrows `dispatcher`, which must outlive the caller.
  explicit HostCaller(const Dispatcher& dispatcher);

  // The command's answer, or the shell's "Command {} not found" for a name that is no command.
  [[nodiscard]] CommandAnswer call(const InvokeBody& body);

private:
  CommandHandler handler_;
  std::mutex turn_; // held for the length of one handler call
};

} // namespace corvella::host::testing
