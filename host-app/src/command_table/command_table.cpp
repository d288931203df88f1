/*
 * Builds the host's full command table by appending each group's rows in a fixed order. That order
 * is the order command_names later lists, and a name repeated across groups trips the dispatcher's
 * uniqueness assert in builds with assertions.
 */
#include "corvella/host/command_table/command_table.h"

#include "command_rows.h"

namespace corvella::host {

CommandTable host_command_table() {
  CommandTable table;
  add_rotation_views_rows(table);
  add_singer_commands_rows(table);
  add_turn_commands_rows(table);
  add_request_commands_rows(table);
  add_library_scan_rows(table);
  add_catalog_commands_rows(table);
  add_library_watcher_commands_rows(table);
  add_audio_commands_rows(table);
  add_break_track_commands_rows(table);
  add_lyrics_window_rows(table);
  add_relay_commands_rows(table);
  return table;
}

} // namespace corvella::host
