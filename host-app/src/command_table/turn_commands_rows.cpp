#include "command_rows.h"
#include "corvella/host/commands/turn_commands.h"

namespace corvella::host {

void add_turn_commands_rows(CommandTable& t) {
  t.push_back(sync_command("get_next_up", {},
                           [](Ctx c) { return commands::get_next_up(*c.state.session); }));
  t.push_back(sync_command("get_now_playing", {}, [](Ctx c) {
    return commands::get_now_playing(*c.state.session, *c.state.song_files);
  }));
  t.push_back(announcing(sync_command<arg::OptionalBool>(
      "start_playing", {"betweenTurns"}, [](Ctx c, std::optional<bool> between_turns) {
        return commands::start_playing(*c.state.session, c.state.local_server, c.state.audio,
                                       *c.state.song_files, c.state.library_watcher,
                                       between_turns.value_or(false));
      })));
  t.push_back(announcing(sync_command<arg::OptionalText>(
      "complete_current", {"requestId"}, [](Ctx c, const std::optional<std::string>& turn) {
        return commands::complete_current(*c.state.session, c.state.local_server, c.state.audio,
                                          turn);
      })));
}

} // namespace corvella::host
