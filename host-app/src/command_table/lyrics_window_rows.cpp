/*
 * Appends the lyrics-window rows, which toggle, set or read the window's visibility through the
 * app's window facility and touch no shared state.
 */
#include "command_rows.h"
#include "corvella/host/commands/lyrics_window.h"

namespace corvella::host {

void add_lyrics_window_rows(CommandTable& t) {
  t.push_back(sync_command("toggle_lyrics_window", {},
                           [](Ctx c) { return commands::toggle_lyrics_window(c.app.windows()); }));
  t.push_back(
      sync_command<arg::Bool>("set_lyrics_window_visible", {"visible"}, [](Ctx c, bool visible) {
        return commands::set_lyrics_window_visible(c.app.windows(), visible);
      }));
  t.push_back(sync_command("get_lyrics_window_visible", {}, [](Ctx c) {
    return commands::get_lyrics_window_visible(c.app.windows());
  }));
}

} // namespace corvella::host
