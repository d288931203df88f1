// The command table's rows of the show: rotation views, singers, requests and turns, in the
// order of the command list.
#pragma once

#include "corvella/host/command_table/command_row.h"

namespace corvella::host {

void add_show_rows(CommandTable& table);

} // namespace corvella::host
