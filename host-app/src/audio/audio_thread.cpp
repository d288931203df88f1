/*
 * Runs the audio thread as a loop that takes queued audio commands one at a time, applies each to
 * the player, and publishes the outcome in the cells that the commands and the status poll read.
 * `run_once` applies one waiting command, or else does an idle pass that copies the position and
 * ends a song that has run out while its state reads playing. The loop remembers the number and
 * turn of the last song it was asked to play (`song_`, `song_turn_`). Ending or settling a song
 * locks the session and then the stage, and changes the stage only while it still holds that
 * number, so a later command wins over a stale end.
 */
#include "corvella/host/audio/audio_thread.h"

#include "corvella/host/state/rotation_changed.h"
#include "corvella/host/state/turn_on_stage.h"
#include "corvella/rotation/engine/advance.h"

#include <condition_variable>
#include <cstdio>
#include <fmt/format.h>
#include <mutex>
#include <system_error>
#include <thread>

namespace corvella::host {

using audio::PlaybackState;

// Gathers, member for member, the cells from the shared `AudioState` that the loop writes and the
// commands read.
AudioThreadCells AudioThreadCells::of(const AudioState& audio) {
  return AudioThreadCells{
      .position = audio.position,
      .state = audio.state,
      .volume = audio.volume,
      .pitch = audio.pitch,
      .tempo = audio.tempo,
      .is_finished = audio.is_finished,
      .has_cdg = audio.has_cdg,
      .cdg_duration = audio.cdg_duration,
      .cdg_decoder = audio.cdg_decoder,
      .auto_advance = audio.auto_advance,
      .song_completed = audio.song_completed,
      .play_error = audio.play_error,
      .unplayed_turn = audio.unplayed_turn,
      .stage = audio.stage,
  };
}

// Flushes after each line, so a message reaches the log even if the process ends right after it.
void write_stderr_line(std::string_view line) {
  fmt::print(stderr, "{}\n", line);
  std::fflush(stderr);
}

AudioLoop::AudioLoop(std::unique_ptr<AudioPlayer> player, AudioCmdReceiver commands,
                     AudioThreadCells cells, std::shared_ptr<SessionState> session,
                     LineWriter write_line, EventSink* events)
    : player_(std::move(player)), commands_(std::move(commands)), cells_(std::move(cells)),
      session_(std::move(session)), write_line_(std::move(write_line)), events_(events) {}

// Returns true when a command was applied, so the caller polls again at once and sleeps only after
// an idle pass.
bool AudioLoop::run_once() {
  if (auto cmd = commands_.try_recv()) {
    apply(*cmd);
    return true;
  }
  idle_pass();
  return false;
}

void AudioLoop::apply(const AudioCmd& cmd) {
  std::visit([this](const auto& c) { apply_one(c); }, cmd);
}

// The end of a song is noticed only here. The player must report finished and the state must still
// read playing, which excludes a song that was stopped, paused or already ended once.
void AudioLoop::idle_pass() {
  *cells_.position->lock() = player_->position();
  if (player_->is_finished() && read_state() == PlaybackState::Playing) {
    end_song();
  }
}

// The cells show the end before the stage is touched. With auto-advance off, the stage still
// becomes finished but nothing is logged or announced. With it on, a completed turn sets
// `song_completed` and emits the rotation-changed event, and any refusal is only logged.
void AudioLoop::end_song() {
  cells_.is_finished->store(true);
  write_state(PlaybackState::Stopped);
  const bool advance = cells_.auto_advance->load();
  const auto completed = finish_song(advance);
  if (!advance) {
    return;
  }
  if (completed) {
    cells_.song_completed->store(true);
    write_line_("Auto-advance: song completed, rotation advanced");
    if (events_ != nullptr) {
      events_->emit(kRotationChangedEvent, "null");
    }
  } else {
    write_line_(fmt::format("Auto-advance failed: {}", completed.error()));
  }
}

std::expected<void, std::string> AudioLoop::finish_song(bool advance) {
  // Takes the session and then the stage, the same order the commands use, so checking the song,
  // the playback and the turn and completing the turn form one step.
  auto session = session_->lock();
  auto stage = cells_.stage->lock();
  // Example: song 3 ends after a command has queued song 4, so the stage holds 4. This end changes
  // nothing and is refused with `kTurnChanged` if song 3's turn has left the stage, and with
  // `kPlaybackChanged` otherwise.
  if (stage->song != song_) {
    // A later song has been queued; it replaces this one.
    const bool turn_left = song_turn_ && !check_on_stage(*session, song_turn_);
    return std::unexpected(std::string(turn_left ? kTurnChanged : kPlaybackChanged));
  }
  if (stage->playback == StagePlayback::Stopped) {
    return std::unexpected(std::string(kPlaybackChanged)); // a stop came first
  }
  const bool was_playing = stage->playback == StagePlayback::Playing;
  // Becomes finished even without auto-advance, so the stage no longer reads playing for a song
  // that is over.
  stage->playback = StagePlayback::Finished;
  if (!advance) {
    return {};
  }
  // The stage can read paused while the player still ran, when a pause was decided but not yet
  // applied. The song is marked finished, but its turn is not completed.
  if (!was_playing) {
    return std::unexpected(std::string(kPlaybackChanged)); // a pause came first
  }
  if (auto on_stage = check_on_stage(*session, stage->song_turn); !on_stage) {
    return on_stage;
  }
  if (auto done = rotation::complete_current(*session); !done) {
    return std::unexpected(std::string(rotation::message(done.error())));
  }
  return {};
}

// Changes the stage only while it still holds this loop's song and no stop was decided, so a stop
// is never overwritten.
void AudioLoop::settle_stage(StagePlayback now) {
  auto session = session_->lock();
  auto stage = cells_.stage->lock();
  if (stage->song == song_ && stage->playback != StagePlayback::Stopped) {
    stage->playback = now;
  }
}

void AudioLoop::apply_one(const audio_cmd::PlayFile& cmd) {
  // Whatever the player holds from now on is this command's song (a failed play holds none).
  song_turn_ = cmd.turn;
  song_ = cmd.song;
  auto source = player_->play_file(cmd.path);
  if (!source) {
    // The player has already stopped the previous song: nothing plays now, and that is not
    // the end of a song that was sung.
    write_line_(fmt::format("Play error: {}", source.error().message()));
    publish_stopped();
    // The turn is marked before the stage and the error show it, so whoever sees either can
    // end it unsung.
    if (cmd.turn) {
      *cells_.unplayed_turn->lock() = cmd.turn;
    }
    settle_stage(StagePlayback::Stopped);
    *cells_.play_error->lock() = source.error().message();
    return;
  }
  publish_started();
  // A successful play clears the unplayed mark left by an earlier failure, but only when the mark
  // is for this same turn.
  if (cmd.turn) {
    auto unplayed = cells_.unplayed_turn->lock();
    if (*unplayed == cmd.turn) {
      *unplayed = std::nullopt;
    }
  }
  // If `cdg_decoder()` fails or holds no decoder, the graphics cells are cleared so the previous
  // song's graphics are not shown.
  auto decoder = source->cdg_decoder();
  if (decoder && *decoder) {
    publish_decoder(std::move(**decoder));
    return;
  }
  cells_.has_cdg->store(false);
  *cells_.cdg_decoder->lock() = std::nullopt;
  *cells_.cdg_duration->lock() = 0.0;
}

// The stage is left alone here, because the command that queued the pause has already set it.
void AudioLoop::apply_one(const audio_cmd::Pause&) {
  player_->pause();
  write_state(PlaybackState::Paused);
}

void AudioLoop::apply_one(const audio_cmd::Resume&) {
  player_->resume();
  // With nothing to play, resuming leaves the player stopped; a song that ran out while the
  // state still reads playing is left for the idle pass to finish.
  if (player_->is_finished() && read_state() != PlaybackState::Playing) {
    write_state(PlaybackState::Stopped);
    // A song that ran out while paused reads as finished on the stage, not as the playing that the
    // resume decided.
    settle_stage(StagePlayback::Finished);
    return;
  }
  write_state(PlaybackState::Playing);
}

// Also clears a pending play error, so a stop dismisses the last failure message.
void AudioLoop::apply_one(const audio_cmd::Stop&) {
  player_->stop();
  publish_stopped();
  *cells_.play_error->lock() = std::nullopt;
}

void AudioLoop::apply_one(const audio_cmd::SetVolume& cmd) {
  player_->set_volume(cmd.volume);
  *cells_.volume->lock() = cmd.volume;
}

void AudioLoop::apply_one(const audio_cmd::SetPitch& cmd) {
  // Pitch and tempo changes continue the song from the position read before the change, through
  // `replay_from`.
  const double at = player_->position();
  player_->set_pitch(cmd.semitones);
  *cells_.pitch->lock() = cmd.semitones;
  replay_from(at);
}

void AudioLoop::apply_one(const audio_cmd::SetTempo& cmd) {
  // Read before the change: the position clock counts with the new factor at once.
  const double at = player_->position();
  player_->set_tempo(cmd.tempo);
  *cells_.tempo->lock() = cmd.tempo;
  replay_from(at);
}

// Seeks back to `at` so the change applies to the rest of the song. It does nothing when stopped
// or finished, a failed seek is only logged, and a song that was paused is paused again.
void AudioLoop::replay_from(double at) {
  const PlaybackState state = read_state();
  if (state == PlaybackState::Stopped || player_->is_finished()) {
    return;
  }
  if (auto source = player_->seek(at); !source) {
    write_line_(fmt::format("Seek error: {}", source.error().message()));
    return;
  }
  if (state == PlaybackState::Paused) {
    player_->pause();
  }
}

void AudioLoop::apply_one(const audio_cmd::Seek& cmd) {
  auto source = player_->seek(cmd.seconds);
  if (!source) {
    write_line_(fmt::format("Seek error: {}", source.error().message()));
    // The player goes on as it was: the stage takes back the playing the seek promised.
    const PlaybackState state = read_state();
    // Example: a seek on a paused song fails and the state reads paused, so the stage goes back
    // from the playing that the seek command set to paused.
    settle_stage(player_->is_finished()           ? StagePlayback::Finished
                 : state == PlaybackState::Paused ? StagePlayback::Paused
                                                  : StagePlayback::Playing);
    return;
  }
  publish_started();
  // For a CDG song, the decoder is moved to the same time so the graphics match the audio.
  auto decoder = source->cdg_decoder();
  if (decoder && *decoder) {
    (*decoder)->seek(cmd.seconds);
    publish_decoder(std::move(**decoder));
  }
}

void AudioLoop::apply_one(const audio_cmd::SetAutoAdvance& cmd) {
  cells_.auto_advance->store(cmd.enabled);
}

void AudioLoop::publish_stopped() {
  write_state(PlaybackState::Stopped);
  cells_.is_finished->store(true);
  cells_.has_cdg->store(false);
  *cells_.cdg_decoder->lock() = std::nullopt;
  *cells_.cdg_duration->lock() = 0.0;
}

void AudioLoop::publish_started() {
  write_state(PlaybackState::Playing);
  cells_.is_finished->store(false);
  cells_.song_completed->store(false);
  *cells_.play_error->lock() = std::nullopt;
}

void AudioLoop::publish_decoder(audio::CdgDecoder decoder) {
  // Example: 9000 packets give a duration of 9000 / 300 = 30.0 seconds.
  const double duration = static_cast<double>(decoder.packet_count()) / 300.0;
  *cells_.cdg_duration->lock() = duration;
  cells_.has_cdg->store(true);
  *cells_.cdg_decoder->lock() = std::move(decoder);
}

PlaybackState AudioLoop::read_state() const {
  return *cells_.state->lock();
}

void AudioLoop::write_state(PlaybackState state) {
  *cells_.state->lock() = state;
}

namespace {

// Sleeps for `d`, waking early when a stop is requested.
void idle_wait(std::chrono::milliseconds d, const std::stop_token& stop) {
  // Uses a fresh mutex and a predicate that is never true, so the wait ends only on timeout or on
  // a stop request.
  std::mutex mutex;
  std::condition_variable_any wake;
  std::unique_lock lock(mutex);
  (void)wake.wait_for(lock, stop, d, [] { return false; });
}

} // namespace

void run_audio_thread(AudioThreadParts parts, std::stop_token stop) {
  auto player = parts.open_player();
  if (!player) {
    parts.write_line(fmt::format("Failed to create audio player: {}", player.error().message()));
    return; // the receiving end goes with the thread: later sends fail
  }
  AudioLoop loop(std::move(*player), std::move(parts.commands), std::move(parts.cells),
                 std::move(parts.session), parts.write_line, parts.events);
  // The loop sleeps only after an idle pass, so queued commands are applied back to back.
  while (!stop.stop_requested()) {
    if (!loop.run_once()) {
      idle_wait(parts.idle_sleep, stop);
    }
  }
}

// The thread is detached, and only a failure to start it is reported, as the system error's text.
std::expected<void, std::string> spawn_audio_thread(AudioThreadParts parts) {
  try {
    std::thread([parts = std::move(parts)]() mutable {
      run_audio_thread(std::move(parts));
    }).detach();
  } catch (const std::system_error& e) {
    return std::unexpected(std::string(e.what()));
  }
  return {};
}

} // namespace corvella::host
