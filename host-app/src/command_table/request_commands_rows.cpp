/*
 * Appends the song-request rows, every one wrapped by announcing, so the rotation-changed event
 * follows each successful request. The two song-file variants bundle the path, title and artist,
 * and they pass the wider state built by request_state.
 */
#include "command_rows.h"
#include "corvella/host/commands/request_commands.h"

#include <string>
#include <utility>

namespace corvella::host {

namespace {

// Gathers the session, relay, song-file, watcher and database state for the song-file request
// calls; session and song_files are dereferenced, so both must be set.
commands::RequestState request_state(Ctx c) {
  return {*c.state.session, c.state.local_server, *c.state.song_files, c.state.library_watcher,
          c.state.db};
}

} // namespace

void add_request_commands_rows(CommandTable& t) {
  using std::string;
  t.push_back(announcing(sync_command<arg::Text, arg::Text>(
      "submit_request", {"singerName", "songName"}, [](Ctx c, string singer, string song) {
        return commands::submit_request(*c.state.session, c.state.local_server, singer, song);
      })));
  t.push_back(announcing(sync_command<arg::Text, arg::Text, arg::Text, arg::Text>(
      "add_song_request", {"singerName", "songFilepath", "songTitle", "songArtist"},
      [](Ctx c, string singer, string path, string title, string artist) {
        // path, title and artist are moved, in that order, into the song description the command
        // takes.
        return commands::add_song_request(request_state(c), singer,
                                          {std::move(path), std::move(title), std::move(artist)});
      })));
  t.push_back(announcing(sync_command<arg::Text, arg::Text, arg::Text, arg::Text>(
      "add_late_arrival_song_request", {"singerName", "songFilepath", "songTitle", "songArtist"},
      [](Ctx c, string singer, string path, string title, string artist) {
        return commands::add_late_arrival_song_request(
            request_state(c), singer, {std::move(path), std::move(title), std::move(artist)});
      })));
  t.push_back(announcing(sync_command<arg::Text, arg::Text>(
      "add_late_arrival", {"singerId", "requestId"}, [](Ctx c, string singer, string request) {
        return commands::add_late_arrival(*c.state.session, c.state.local_server, singer, request);
      })));
}

} // namespace corvella::host
