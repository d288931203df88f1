/*
 * Appends the rotation view rows, which answer inline from the session and song-file state and are
 * not wrapped in announcing.
 */
#include "command_rows.h"
#include "corvella/host/commands/rotation_views.h"

#include <string>
#include <vector>

namespace corvella::host {

void add_rotation_views_rows(CommandTable& t) {
  using std::string;
  t.push_back(sync_command("get_rotation", {},
                           [](Ctx c) { return commands::get_rotation(*c.state.session); }));
  t.push_back(sync_command("get_rotation_rich", {}, [](Ctx c) {
    return commands::get_rotation_rich(*c.state.session, *c.state.song_files);
  }));
  t.push_back(sync_command<arg::TextList>(
      "get_song_info_batch", {"songIds"}, [](Ctx c, const std::vector<string>& ids) {
        // songIds arrives as a list of texts and is passed by reference to get_song_info_batch.
        return commands::get_song_info_batch(*c.state.song_files, ids);
      }));
  t.push_back(sync_command<arg::Text>("get_singer_history", {"singerId"}, [](Ctx c, string id) {
    return commands::get_singer_history(*c.state.session, *c.state.song_files, id);
  }));
}

} // namespace corvella::host
