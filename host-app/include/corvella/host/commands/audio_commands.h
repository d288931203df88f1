// The playback commands. The sending ones queue an `AudioCmd` for the audio thread and return;
// those that change the stage's playback (play, pause, resume, stop, seek) set it as they act,
// under the session lock, and pause, resume and stop first check, under that same lock, the
// turn and playback the caller says it decided on. The two readers answer from the cells the
// thread publishes: the status poll (`audio_get_info`) and the current CD+G picture
// (`audio_get_cdg_frame`). All run on the main thread, within the lock order of audio_state.h.
#pragma once

#include "corvella/host/commands/decided_on.h"
#include "corvella/host/state/audio_cmd.h"
#include "corvella/host/state/audio_state.h"
#include "corvella/host/state/session_state.h"
#include "corvella/host/state/stage.h"
#include "corvella/support/json_codec.h"

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

namespace corvella::host::commands {

// The status poll's answer, in its JSON key order; each number is written in the shortest text
// that reads back at its own width (32-bit for volume, pitch and tempo).
struct AudioInfo {
  audio::PlaybackState state = audio::PlaybackState::Stopped;
  double position = 0.0;
  float volume = 1.0F;
  float pitch = 0.0F;
  float tempo = 1.0F;
  bool is_finished = true;
  bool has_cdg = false;
  double cdg_duration = 0.0;
  bool auto_advance = true;
  bool song_completed = false;
  std::optional<std::string> play_error; // the engine's text when the last song could not play
  // The stage as one read saw it: its playback as decided (stage.h), which `state` follows once
  // the audio thread has applied it, and the turn on stage (none between turns).
  StagePlayback stage_playback = StagePlayback::Stopped;
  std::optional<rotation::RequestId> stage_request_id;
  friend bool operator==(const AudioInfo&, const AudioInfo&) = default;
};

// Queues `cmd` for the audio thread. Error: "sending on a closed channel" once it has ended.
[[nodiscard]] std::expected<void, std::string> send_audio(const AudioState& audio, AudioCmd cmd);

enum class PlaybackChange { Pause, Resume, Stop };

// Pauses, resumes or stops the playback, decided on `seen`. With the session locked: checks
// `seen`, sets the stage's playback (a pause makes a playing song paused, a resume a paused one
// playing, a stop anything stopped) and queues the command, so a start that follows queues its
// song after it. A stop decided on a turn that has ended leaves the next turn's song alone; a
// pause decided on a song that has been stopped leaves nobody paused. Errors: those of
// `check_decided_on`, "sending on a closed channel"; either way nothing changes.
[[nodiscard]] std::expected<void, std::string> change_playback(SessionState& session,
                                                               const AudioState& audio,
                                                               PlaybackChange change,
                                                               const DecidedOn& seen = {});

// Plays the loaded song from `seconds`: a paused or finished song plays on from there, so the
// stage's playback becomes playing (the audio thread puts it back should the seek fail). Not an
// advance: nothing is checked. Error: "sending on a closed channel".
[[nodiscard]] std::expected<void, std::string> seek(SessionState& session, const AudioState& audio,
                                                    double seconds);

// "Audio thread unavailable: {}" with the queue's error: why no song can play.
[[nodiscard]] std::string audio_unavailable(std::string_view error);

// Queues the file to play as the stage's next song, `turn`'s song when given, and makes the stage
// playing it for `turn`, or for whichever turn is on stage. Clears first the play error of the
// song before, so that no window shows an earlier failure against this song. Errors as
// `send_audio`; the play error then reads `audio_unavailable` of it, until a song plays, and the
// stage is as it was. REQUIRES: `session` is the locked session.
[[nodiscard]] std::expected<void, std::string>
queue_play_file(const AudioState& audio, const rotation::Session& session, std::string path,
                std::optional<rotation::RequestId> turn = std::nullopt);

// "audio_play_file": queues the file, the song of no turn, with the session locked.
[[nodiscard]] std::expected<void, std::string> play_file(SessionState& session,
                                                         const AudioState& audio, std::string path);

// Which calls report a finished song: every window but the lyrics window, whose polls must not
// take the report from the main window. An empty label (an unknown caller) counts as main.
[[nodiscard]] bool reports_song_completed(std::string_view window_label);

// Reads the stage (with the session held) and the cells, and brings the CD+G decoder up to the
// position. With `report_completed`, answers the completion flag and clears it; without, leaves
// it and answers false.
[[nodiscard]] AudioInfo audio_get_info(AudioState& audio, SessionState& session,
                                       bool report_completed = true);

// The picture at the position as Base64 JPEG text: rendered only when it changed since the
// last render, else the cached text; nothing without a decoder (or when rendering fails).
[[nodiscard]] std::optional<std::string> audio_get_cdg_frame(AudioState& audio);

} // namespace corvella::host::commands

template <> struct corvella::support::json::Record<corvella::host::commands::AudioInfo> {
  using V = corvella::host::commands::AudioInfo;
  static constexpr std::string_view name = "AudioInfo";
  static constexpr auto fields = std::make_tuple(
      field("state", &V::state), field("position", &V::position), field("volume", &V::volume),
      field("pitch", &V::pitch), field("tempo", &V::tempo), field("is_finished", &V::is_finished),
      field("has_cdg", &V::has_cdg), field("cdg_duration", &V::cdg_duration),
      field("auto_advance", &V::auto_advance), field("song_completed", &V::song_completed),
      field("play_error", &V::play_error), field("stage_playback", &V::stage_playback),
      field("stage_request_id", &V::stage_request_id));
};
