/*
 * Appends the singer rows. Every row except get_singers is wrapped in announcing, so a successful
 * add, delete, pause, unpause or move emits the rotation-changed event. Deleting a singer or a
 * request uses the wider state from removal_state, which also brings in audio.
 */
#include "command_rows.h"
#include "corvella/host/commands/singer_commands.h"

#include <cstdint>
#include <string>
#include <utility>

namespace corvella::host {

namespace {

// Bundles the session, song files, audio and relay state for deletes; session and song_files are
// dereferenced, so both must be set.
commands::RemovalState removal_state(Ctx c) {
  return {*c.state.session, *c.state.song_files, c.state.audio, c.state.local_server};
}

} // namespace

void add_singer_commands_rows(CommandTable& t) {
  using std::string;
  t.push_back(sync_command("get_singers", {},
                           [](Ctx c) { return commands::get_singers(*c.state.session); }));
  t.push_back(announcing(sync_command<arg::Text>("add_singer", {"name"}, [](Ctx c, string name) {
    return commands::add_singer(*c.state.session, c.state.local_server, std::move(name));
  })));
  t.push_back(
      announcing(sync_command<arg::Text>("delete_singer", {"singerId"}, [](Ctx c, string id) {
        return commands::delete_singer(removal_state(c), id);
      })));
  t.push_back(
      announcing(sync_command<arg::Text>("delete_request", {"requestId"}, [](Ctx c, string id) {
        return commands::delete_request(removal_state(c), id);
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
        // toRound is read as an unsigned 32-bit value and toPosition as an unsigned 64-bit value;
        // both are passed on to move_singer with the request id.
        return commands::move_singer(*c.state.session, c.state.local_server, id, round, position);
      })));
}

} // namespace corvella::host
