/*
 * Registers the audio commands in the command table, each row being a name, its argument keys and
 * a function over the shared state. Volume, pitch, tempo and auto-advance only queue the matching
 * audio command. Play, pause, resume, stop and seek go through commands that take the session as
 * well as the audio state. The info and CDG-frame rows read the audio cells.
 */
#include "command_rows.h"
#include "corvella/host/commands/audio_commands.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace corvella::host {

namespace {

// A row whose only work is to queue the command built from its argument.
template <class Kind, class Cmd> CommandRow send_row(std::string_view name, std::string_view key) {
  // The value parsed for the single key is moved into the command; for example, `audio_set_volume`
  // with 0.5 queues `SetVolume{0.5}`.
  return sync_command<Kind>(name, {key}, [](Ctx c, typename Kind::type value) {
    return commands::send_audio(c.state.audio, Cmd{std::move(value)});
  });
}

// A row that pauses, resumes or stops the playback, decided on what the call says it saw.
template <commands::PlaybackChange Change> CommandRow playback_row(std::string_view name) {
  return sync_command<arg::OptionalText, arg::OptionalBool, arg::OptionalPlayback>(
      name, {"requestId", "betweenTurns", "playback"},
      [](Ctx c, std::optional<std::string> turn, std::optional<bool> between_turns,
         std::optional<StagePlayback> playback) {
        // `decided_on` combines the request id, the between-turns flag and the playback the window
        // reported into what the change is decided on.
        return commands::change_playback(*c.state.session, c.state.audio, Change,
                                         decided_on(std::move(turn), between_turns, playback));
      });
}

} // namespace

void add_audio_commands_rows(CommandTable& t) {
  t.push_back(sync_command<arg::Text>("audio_play_file", {"filePath"}, [](Ctx c, std::string path) {
    return commands::play_file(*c.state.session, c.state.audio, std::move(path));
  }));
  t.push_back(playback_row<commands::PlaybackChange::Pause>("audio_pause"));
  t.push_back(playback_row<commands::PlaybackChange::Resume>("audio_resume"));
  t.push_back(playback_row<commands::PlaybackChange::Stop>("audio_stop"));
  t.push_back(send_row<arg::F32, audio_cmd::SetVolume>("audio_set_volume", "volume"));
  t.push_back(send_row<arg::F32, audio_cmd::SetPitch>("audio_set_pitch", "semitones"));
  t.push_back(send_row<arg::F32, audio_cmd::SetTempo>("audio_set_tempo", "tempo"));
  t.push_back(sync_command<arg::F64>("audio_seek", {"position"}, [](Ctx c, double position) {
    return commands::seek(*c.state.session, c.state.audio, position);
  }));
  t.push_back(send_row<arg::Bool, audio_cmd::SetAutoAdvance>("audio_set_auto_advance", "enabled"));
  t.push_back(sync_command("audio_get_info", {}, [](Ctx c) {
    // Whether the report includes the song-completed flag depends on the calling window's label.
    return commands::audio_get_info(c.state.audio, *c.state.session,
                                    commands::reports_song_completed(c.window_label));
  }));
  t.push_back(sync_command("audio_get_cdg_frame", {},
                           [](Ctx c) { return commands::audio_get_cdg_frame(c.state.audio); }));
}

} // namespace corvella::host
