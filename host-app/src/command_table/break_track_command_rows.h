// The command table's rows of break music and the end-of-song settings, in the order of the
// command list.
#pragma once

#include "corvella/host/command_table/command_row.h"

namespace corvella::host {

void add_break_track_rows(CommandTable& table);

} // namespace corvella::host
