// The host's command table: every command the interface can call by name, in the order of the
// program's command list. Each command group adds its rows here.
#pragma once

#include "corvella/host/shell/command_row.h"

namespace corvella::host {

[[nodiscard]] CommandTable host_command_table();

} // namespace corvella::host
