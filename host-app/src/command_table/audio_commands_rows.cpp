#include "command_rows.h"
#include "corvella/host/commands/audio_commands.h"

#include <string_view>
#include <utility>

namespace corvella::host {

namespace {

// A row whose only work is to queue the command built from its argument.
template <class Kind, class Cmd> CommandRow send_row(std::string_view name, std::string_view key) {
  return sync_command<Kind>(name, {key}, [](Ctx c, typename Kind::type value) {
    return commands::send_audio(c.state.audio, Cmd{std::move(value)});
  });
}

template <class Cmd> CommandRow send_row(std::string_view name) {
  return sync_command(name, {}, [](Ctx c) { return commands::send_audio(c.state.audio, Cmd{}); });
}

} // namespace

void add_audio_commands_rows(CommandTable& t) {
  t.push_back(sync_command<arg::Text>("audio_play_file", {"filePath"}, [](Ctx c, std::string path) {
    return commands::queue_play_file(c.state.audio, std::move(path));
  }));
  t.push_back(send_row<audio_cmd::Pause>("audio_pause"));
  t.push_back(send_row<audio_cmd::Resume>("audio_resume"));
  t.push_back(sync_command<arg::OptionalText>(
      "audio_stop", {"requestId"}, [](Ctx c, const std::optional<std::string>& turn) {
        if (!turn) {
          return commands::send_audio(c.state.audio, audio_cmd::Stop{});
        }
        return commands::stop_turn_song(*c.state.session, c.state.audio, *turn);
      }));
  t.push_back(send_row<arg::F32, audio_cmd::SetVolume>("audio_set_volume", "volume"));
  t.push_back(send_row<arg::F32, audio_cmd::SetPitch>("audio_set_pitch", "semitones"));
  t.push_back(send_row<arg::F32, audio_cmd::SetTempo>("audio_set_tempo", "tempo"));
  t.push_back(send_row<arg::F64, audio_cmd::Seek>("audio_seek", "position"));
  t.push_back(send_row<arg::Bool, audio_cmd::SetAutoAdvance>("audio_set_auto_advance", "enabled"));
  t.push_back(sync_command("audio_get_info", {}, [](Ctx c) {
    return commands::audio_get_info(c.state.audio,
                                    commands::reports_song_completed(c.window_label));
  }));
  t.push_back(sync_command("audio_get_cdg_frame", {},
                           [](Ctx c) { return commands::audio_get_cdg_frame(c.state.audio); }));
}

} // namespace corvella::host
