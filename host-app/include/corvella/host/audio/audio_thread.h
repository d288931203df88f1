// Folder audio/: playback in the host: this thread, the only owner of the player; the player it
// opens over the audio engine; and the CD+G frame the windows show, rendered to a JPEG data URL
// (with its encoder and Base64). Above state/, beside library/.
//
// The audio thread: the only owner of the player. It applies the audio commands in the order
// they were sent, back to back while some wait, and otherwise runs an idle pass every 50 ms that
// publishes the position and notices, once, that a playing song has ended. The stage (stage.h)
// learns of it while that song is still the stage's: a song that ends by itself is finished, one
// that cannot be played (or resumed, or sought) is over. With auto-advance on, the end of a song
// the stage had playing then completes the turn it was queued for (for a song of no turn, the
// turn on stage when it was queued), while that turn is still on stage, and tells the windows
// that the rotation changed. Otherwise nothing is completed: a turn that has left the stage
// meanwhile (the host pressed Play or Stop as the song ended) gives "Auto-advance failed: The
// turn on stage has changed", and a song that the stage no longer has playing (paused, stopped
// or replaced before its end was seen) "Auto-advance failed: The playback on stage has changed".
// It reports on standard error; a song that cannot be played is also published in `play_error`,
// and when it is a turn's song, that turn in `unplayed_turn`.
//
// Threads: `AudioLoop` is driven by one thread (the audio thread, or a test). It holds one cell's
// mutex at a time for one read or write, or the session's with the stage's after it, to record a
// song's end on the stage and complete its turn. It never touches `cmd_tx` or
// `last_cdg_frame`. Events go out only through the sink's non-blocking `emit`.
#pragma once

#include "corvella/host/audio/audio_player.h"
#include "corvella/host/platform/event_sink.h"
#include "corvella/host/state/audio_cmd.h"
#include "corvella/host/state/audio_state.h"
#include "corvella/host/state/session_state.h"
#include "corvella/host/state/stage.h"
#include "corvella/rotation/models/ids.h"

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace corvella::host {

// The fourteen cells of `AudioState` that the thread shares.
struct AudioThreadCells {
  Cell<double> position;
  Cell<audio::PlaybackState> state;
  Cell<float> volume;
  Cell<float> pitch;
  Cell<float> tempo;
  Flag is_finished;
  Flag has_cdg;
  Cell<double> cdg_duration;
  Cell<std::optional<audio::CdgDecoder>> cdg_decoder;
  Flag auto_advance;
  Flag song_completed;
  Cell<std::optional<std::string>> play_error;
  Cell<std::optional<rotation::RequestId>> unplayed_turn;
  Cell<Stage> stage;

  [[nodiscard]] static AudioThreadCells of(const AudioState& audio);
};

// Receives one line of the thread's report, without its newline.
using LineWriter = std::function<void(std::string_view)>;

// Writes the line and a newline to standard error.
void write_stderr_line(std::string_view line);

class AudioLoop {
public:
  // `session` is shared with the commands; the loop takes its lock only to record a song's end
  // on the stage and complete its turn.
  // `events`, when given, must outlive the loop; it hears "rotation-changed" after the loop
  // completed a turn.
  AudioLoop(std::unique_ptr<AudioPlayer> player, AudioCmdReceiver commands, AudioThreadCells cells,
            std::shared_ptr<SessionState> session, LineWriter write_line,
            EventSink* events = nullptr);

  // Applies the oldest waiting command and answers true; with none waiting, runs the idle pass
  // and answers false (the caller then sleeps).
  bool run_once();

  // Applies one command to the player and publishes its effect.
  void apply(const AudioCmd& cmd);

  // Publishes the position; a song found ended while the state reads playing is handled here.
  void idle_pass();

private:
  void apply_one(const audio_cmd::PlayFile& cmd);
  void apply_one(const audio_cmd::Pause& cmd);
  void apply_one(const audio_cmd::Resume& cmd);
  void apply_one(const audio_cmd::Stop& cmd);
  void apply_one(const audio_cmd::SetVolume& cmd);
  void apply_one(const audio_cmd::SetPitch& cmd);
  void apply_one(const audio_cmd::SetTempo& cmd);
  void apply_one(const audio_cmd::Seek& cmd);
  void apply_one(const audio_cmd::SetAutoAdvance& cmd);

  // After a pitch or tempo change: plays on from `at` so the new value is heard at once.
  void replay_from(double at);
  // A song ended by itself: stopped, and the turn completed when auto-advance is on.
  void end_song();
  // Under the session lock: the player's song is finished on the stage, while it is the stage's
  // song and not stopped; with `advance`, the turn it was queued for is then completed, while
  // the stage had the song playing and that turn is on stage. Errors (nothing completed):
  // `kTurnChanged`, `kPlaybackChanged`, or the rotation engine's text.
  [[nodiscard]] std::expected<void, std::string> finish_song(bool advance);
  // Under the session lock: while the player's song is the stage's and no stop was decided, the
  // stage's playback is what the player does now (`now`), after a play, resume or seek that did
  // not go as decided.
  void settle_stage(StagePlayback now);
  // Nothing plays: stopped, finished, no CD+G.
  void publish_stopped();
  // A play or seek succeeded: playing, not finished, completion not reported, no play error.
  void publish_started();
  [[nodiscard]] audio::PlaybackState read_state() const;
  void write_state(audio::PlaybackState state);
  // Installs a decoder and its length.
  void publish_decoder(audio::CdgDecoder decoder);

  std::unique_ptr<AudioPlayer> player_;
  AudioCmdReceiver commands_;
  AudioThreadCells cells_;
  std::shared_ptr<SessionState> session_;
  LineWriter write_line_;
  EventSink* const events_;
  // The player's song as every play sets it: the turn it was queued for (none for a song of no
  // turn) and its number on the stage.
  std::optional<rotation::RequestId> song_turn_;
  std::uint64_t song_ = 0;
};

// What the audio thread is made of. The program uses the defaults.
struct AudioThreadParts {
  AudioCmdReceiver commands;
  AudioThreadCells cells;
  std::shared_ptr<SessionState> session;
  PlayerOpener open_player = open_audio_player;
  LineWriter write_line = write_stderr_line;
  EventSink* events = nullptr; // borrowed for the life of the process; none: no events
  std::chrono::milliseconds idle_sleep{50};
};

// The thread's body: opens the player ("Failed to create audio player: {}" and return when it
// cannot), then loops. The loop ends only when `stop` is requested, which the program never
// does; an empty queue and one whose senders are all gone are alike.
void run_audio_thread(AudioThreadParts parts, std::stop_token stop = {});

// Starts the audio thread and lets it go (it is never joined). Fails with the system's text
// when no thread can be started.
[[nodiscard]] std::expected<void, std::string> spawn_audio_thread(AudioThreadParts parts);

} // namespace corvella::host
