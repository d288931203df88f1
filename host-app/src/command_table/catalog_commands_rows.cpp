/*
 * Appends the song-catalog rows: paged search, song count, manufacturer preferences and version
 * groups. Each row answers inline from the shared database handle.
 */
#include "command_rows.h"
#include "corvella/host/commands/catalog_commands.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace corvella::host {

void add_catalog_commands_rows(CommandTable& t) {
  using std::int64_t;
  using std::string;
  t.push_back(sync_command<arg::Text, arg::I64, arg::I64>(
      "search_songs_cmd", {"query", "page", "pageSize"},
      [](Ctx c, string query, int64_t page, int64_t page_size) {
        // query, page and pageSize are passed straight to search_songs_cmd; page and pageSize are
        // signed 64-bit values with no bounds applied here.
        return commands::search_songs_cmd(c.state.db, query, page, page_size);
      }));
  t.push_back(sync_command("get_song_count_cmd", {},
                           [](Ctx c) { return commands::get_song_count_cmd(c.state.db); }));
  t.push_back(sync_command("get_manufacturer_prefs_cmd", {},
                           [](Ctx c) { return commands::get_manufacturer_prefs_cmd(c.state.db); }));
  t.push_back(
      sync_command<arg::PairList>("set_manufacturer_prefs_cmd", {"prefs"},
                                  [](Ctx c, const std::vector<std::pair<string, int64_t>>& prefs) {
                                    // prefs is read by the PairList argument kind as a list of
                                    // text and signed 64-bit pairs.
                                    return commands::set_manufacturer_prefs_cmd(c.state.db, prefs);
                                  }));
  t.push_back(
      sync_command<arg::I64>("get_song_versions_cmd", {"versionGroupId"}, [](Ctx c, int64_t group) {
        return commands::get_song_versions_cmd(c.state.db, group);
      }));
  t.push_back(sync_command<arg::I64>("set_version_default_cmd", {"songId"}, [](Ctx c, int64_t id) {
    return commands::set_version_default_cmd(c.state.db, id);
  }));
}

} // namespace corvella::host
