// The host's command table: every command the interface can call by name, in the order of the
// program's command list. Each command group's rows are made in a file of their own
// (src/command_table/<group>_command_rows.cpp: show, library, audio, break tracks, windows, relay).
#pragma once

#include "corvella/host/command_table/command_row.h"

namespace corvella::host {

[[nodiscard]] CommandTable host_command_table();

} // namespace corvella::host
