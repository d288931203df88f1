// The host's command table: every command the interface can call by name. The commands of each
// commands/ header are wired in a rows file named after it (src/command_table/<header>_rows.cpp,
// e.g. turn_commands_rows.cpp for commands/turn_commands.h); the table holds them file by file,
// in the order host_command_table adds the files.
#pragma once

#include "corvella/host/command_table/command_row.h"

namespace corvella::host {

[[nodiscard]] CommandTable host_command_table();

} // namespace corvella::host
