/*
 * Appends the turn rows: two inline reads, then start_playing and complete_current, which are both
 * announcing. The two announcing rows pack what the caller saw (request id, between-turns flag and
 * playback) with decided_on before calling the command.
 */
#include "command_rows.h"
#include "corvella/host/commands/turn_commands.h"

namespace corvella::host {

void add_turn_commands_rows(CommandTable& t) {
  t.push_back(sync_command("get_next_up", {},
                           [](Ctx c) { return commands::get_next_up(*c.state.session); }));
  t.push_back(sync_command("get_now_playing", {}, [](Ctx c) {
    return commands::get_now_playing(*c.state.session, *c.state.song_files);
  }));
  t.push_back(announcing(sync_command<arg::OptionalBool, arg::OptionalPlayback>(
      "start_playing", {"betweenTurns", "playback"},
      [](Ctx c, std::optional<bool> between_turns, std::optional<StagePlayback> playback) {
        // There is no request id when starting, so it is nullopt; a missing betweenTurns becomes
        // false in decided_on.
        return commands::start_playing(*c.state.session, c.state.local_server, c.state.audio,
                                       *c.state.song_files, c.state.library_watcher,
                                       decided_on(std::nullopt, between_turns, playback));
      })));
  t.push_back(announcing(sync_command<arg::OptionalText, arg::OptionalPlayback>(
      "complete_current", {"requestId", "playback"},
      [](Ctx c, std::optional<std::string> turn, std::optional<StagePlayback> playback) {
        // The optional requestId is passed as the turn, and betweenTurns is left unset, which
        // decided_on turns into false.
        return commands::complete_current(*c.state.session, c.state.local_server, c.state.audio,
                                          decided_on(std::move(turn), std::nullopt, playback));
      })));
}

} // namespace corvella::host
