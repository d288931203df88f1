// The command table's rows of the local relay and a remote relay, in the order of the command
// list.
#pragma once

#include "corvella/host/command_table/command_row.h"

namespace corvella::host {

void add_relay_rows(CommandTable& table);

} // namespace corvella::host
