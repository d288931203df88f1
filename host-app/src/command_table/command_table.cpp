#include "corvella/host/command_table/command_table.h"

#include "audio_command_rows.h"
#include "break_track_command_rows.h"
#include "library_command_rows.h"
#include "relay_command_rows.h"
#include "show_command_rows.h"
#include "window_command_rows.h"

namespace corvella::host {

CommandTable host_command_table() {
  CommandTable table;
  add_show_rows(table);
  add_library_rows(table);
  add_audio_rows(table);
  add_break_track_rows(table);
  add_window_rows(table);
  add_relay_rows(table);
  return table;
}

} // namespace corvella::host
