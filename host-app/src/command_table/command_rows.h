// The command table's rows: one rows file per commands/ header that has commands, named after
// it (turn_commands_rows.cpp wires commands/turn_commands.h), each with the adder declared here
// that host_command_table calls to append the header's rows.
#pragma once

#include "corvella/host/command_table/command_row.h"

namespace corvella::host {

void add_rotation_views_rows(CommandTable& table);
void add_singer_commands_rows(CommandTable& table);
void add_turn_commands_rows(CommandTable& table);
void add_request_commands_rows(CommandTable& table);
void add_library_scan_rows(CommandTable& table);
void add_catalog_commands_rows(CommandTable& table);
void add_library_watcher_commands_rows(CommandTable& table);
void add_audio_commands_rows(CommandTable& table);
void add_break_track_commands_rows(CommandTable& table);
void add_lyrics_window_rows(CommandTable& table);
void add_relay_commands_rows(CommandTable& table);

} // namespace corvella::host
