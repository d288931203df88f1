#include "show_command_rows.h"

#include "corvella/host/commands/request_commands.h"
#include "corvella/host/commands/rotation_views.h"
#include "corvella/host/commands/singer_commands.h"
#include "corvella/host/commands/turn_commands.h"
#include "corvella/host/state/rotation_changed.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace corvella::host {

namespace {

commands::RequestState request_state(Ctx c) {
  return {*c.state.session, c.state.local_server, *c.state.song_files, c.state.library_watcher,
          c.state.db};
}

commands::RemovalState removal_state(Ctx c) {
  return {*c.state.session, *c.state.song_files, c.state.audio, c.state.local_server};
}

// A row whose success changes the rotation or the singers: every window is told, so that each
// fetches them again.
CommandRow announcing(CommandRow row) {
  row.run = [run = std::move(row.run)](const CallContext& c, const ArgSource& args) {
    Answer answer = run(c, args);
    if (answer) {
      c.app.emit(kRotationChangedEvent, "null");
    }
    return answer;
  };
  row.announces = true;
  return row;
}

} // namespace

void add_show_rows(CommandTable& t) {
  using std::string;
  t.push_back(sync_command("get_rotation", {},
                           [](Ctx c) { return commands::get_rotation(*c.state.session); }));
  t.push_back(sync_command("get_rotation_rich", {}, [](Ctx c) {
    return commands::get_rotation_rich(*c.state.session, *c.state.song_files);
  }));
  t.push_back(sync_command("get_singers", {},
                           [](Ctx c) { return commands::get_singers(*c.state.session); }));
  t.push_back(sync_command("get_next_up", {},
                           [](Ctx c) { return commands::get_next_up(*c.state.session); }));
  t.push_back(sync_command("get_now_playing", {}, [](Ctx c) {
    return commands::get_now_playing(*c.state.session, *c.state.song_files);
  }));
  t.push_back(announcing(sync_command<arg::Text>("add_singer", {"name"}, [](Ctx c, string name) {
    return commands::add_singer(*c.state.session, c.state.local_server, std::move(name));
  })));
  t.push_back(sync_command<arg::TextList>(
      "get_song_info_batch", {"songIds"}, [](Ctx c, const std::vector<string>& ids) {
        return commands::get_song_info_batch(*c.state.song_files, ids);
      }));
  t.push_back(sync_command<arg::Text>("get_singer_history", {"singerId"}, [](Ctx c, string id) {
    return commands::get_singer_history(*c.state.session, *c.state.song_files, id);
  }));
  t.push_back(
      announcing(sync_command<arg::Text>("delete_singer", {"singerId"}, [](Ctx c, string id) {
        return commands::delete_singer(removal_state(c), id);
      })));
  t.push_back(
      announcing(sync_command<arg::Text>("delete_request", {"requestId"}, [](Ctx c, string id) {
        return commands::delete_request(removal_state(c), id);
      })));
  t.push_back(announcing(sync_command<arg::Text, arg::Text>(
      "submit_request", {"singerName", "songName"}, [](Ctx c, string singer, string song) {
        return commands::submit_request(*c.state.session, c.state.local_server, singer, song);
      })));
  t.push_back(announcing(sync_command<arg::Text, arg::Text, arg::Text, arg::Text>(
      "add_song_request", {"singerName", "songFilepath", "songTitle", "songArtist"},
      [](Ctx c, string singer, string path, string title, string artist) {
        return commands::add_song_request(request_state(c), singer,
                                          {std::move(path), std::move(title), std::move(artist)});
      })));
  t.push_back(announcing(sync_command<arg::Text, arg::Text, arg::Text, arg::Text>(
      "add_late_arrival_song_request", {"singerName", "songFilepath", "songTitle", "songArtist"},
      [](Ctx c, string singer, string path, string title, string artist) {
        return commands::add_late_arrival_song_request(
            request_state(c), singer, {std::move(path), std::move(title), std::move(artist)});
      })));
  t.push_back(announcing(sync_command("start_playing", {}, [](Ctx c) {
    return commands::start_playing(*c.state.session, c.state.local_server, c.state.audio,
                                   *c.state.song_files, c.state.library_watcher);
  })));
  t.push_back(announcing(sync_command("complete_current", {}, [](Ctx c) {
    return commands::complete_current(*c.state.session, c.state.local_server, c.state.audio);
  })));
  t.push_back(
      announcing(sync_command<arg::Text>("pause_singer", {"singerName"}, [](Ctx c, string name) {
        return commands::pause_singer(*c.state.session, c.state.local_server, name);
      })));
  t.push_back(
      announcing(sync_command<arg::Text>("unpause_singer", {"singerName"}, [](Ctx c, string name) {
        return commands::unpause_singer(*c.state.session, c.state.local_server, name);
      })));
  t.push_back(announcing(sync_command<arg::Text, arg::U32, arg::Usize>(
      "move_singer", {"requestId", "toRound", "toPosition"},
      [](Ctx c, string id, std::uint32_t round, std::uint64_t position) {
        return commands::move_singer(*c.state.session, c.state.local_server, id, round, position);
      })));
  t.push_back(announcing(sync_command<arg::Text, arg::Text>(
      "add_late_arrival", {"singerId", "requestId"}, [](Ctx c, string singer, string request) {
        return commands::add_late_arrival(*c.state.session, c.state.local_server, singer, request);
      })));
}

} // namespace corvella::host
