// The page bridge's handler of host commands in the program: every call goes to the dispatcher
// with its JSON arguments and the label of the window that made it.
#pragma once

#include "corvella/host/command_table/dispatcher.h"
#include "corvella/host/shell/command_handler.h"

namespace corvella::host {

// Borrows `dispatcher`, which must outlive the handler.
[[nodiscard]] CommandHandler dispatch_handler(const Dispatcher& dispatcher);

} // namespace corvella::host
