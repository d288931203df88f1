// The command table's rows of the library scan, the catalog and the folder watcher, in the order
// of the command list.
#pragma once

#include "corvella/host/command_table/command_row.h"

namespace corvella::host {

void add_library_rows(CommandTable& table);

} // namespace corvella::host
