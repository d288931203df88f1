/*
 * Carries the host's audio commands: it sends commands to the audio thread's channel and keeps the
 * shared stage record in step with what was sent. Playback changes and seeks lock the session and
 * then the stage, and they change the stage only after a successful send. queue_play_file numbers
 * each file and records a failed send as the play error. audio_get_info and audio_get_cdg_frame
 * read the values shared with the audio thread and seek the CDG decoder to the current position.
 */
#include "corvella/host/commands/audio_commands.h"

#include "corvella/host/audio/cdg_frame.h"
#include "corvella/host/platform/window_facility.h"
#include "corvella/host/state/turn_on_stage.h"

#include <fmt/format.h>
#include <utility>

namespace corvella::host::commands {

std::expected<void, std::string> send_audio(const AudioState& audio, AudioCmd cmd) {
  // The send error's message becomes the error text; callers check this result before they touch
  // the stage.
  if (auto sent = audio.cmd_tx.send(std::move(cmd)); !sent) {
    return std::unexpected(sent.error().message());
  }
  return {};
}

namespace {

// The stage's playback once `change` has been applied to `playback`.
StagePlayback changed(StagePlayback playback, PlaybackChange change) {
  // Worked: Paused with Pause stays Paused, and Stopped with Resume stays Stopped; Stop gives
  // Stopped from any playback.
  switch (change) {
  case PlaybackChange::Pause:
    return playback == StagePlayback::Playing ? StagePlayback::Paused : playback;
  case PlaybackChange::Resume:
    return playback == StagePlayback::Paused ? StagePlayback::Playing : playback;
  case PlaybackChange::Stop:
    return StagePlayback::Stopped;
  }
  // This line is reached only for a value outside the three listed changes.
  return playback;
}

AudioCmd command_of(PlaybackChange change) {
  switch (change) {
  case PlaybackChange::Pause:
    return audio_cmd::Pause{};
  case PlaybackChange::Resume:
    return audio_cmd::Resume{};
  case PlaybackChange::Stop:
    return audio_cmd::Stop{};
  }
  return audio_cmd::Stop{};
}

} // namespace

std::expected<void, std::string> change_playback(SessionState& session_state,
                                                 const AudioState& audio, PlaybackChange change,
                                                 const DecidedOn& seen) {
  auto session = session_state.lock();
  auto stage = audio.stage->lock();
  // If check_decided_on refuses what the caller saw, nothing is sent and the stage stays as it
  // was.
  if (auto current = check_decided_on(*session, *stage, seen); !current) {
    return current;
  }
  if (auto sent = send_audio(audio, command_of(change)); !sent) {
    return sent;
  }
  // The stage is updated only after the send succeeds, so a failed send leaves it as it was.
  stage->playback = changed(stage->playback, change);
  return {};
}

std::expected<void, std::string> seek(SessionState& session_state, const AudioState& audio,
                                      double seconds) {
  // The session and stage locks are taken in the same order as in change_playback.
  auto session = session_state.lock();
  auto stage = audio.stage->lock();
  if (auto sent = send_audio(audio, audio_cmd::Seek{seconds}); !sent) {
    return sent;
  }
  // A seek resumes a paused or finished song by marking it Playing, while Stopped stays Stopped.
  if (stage->playback == StagePlayback::Paused || stage->playback == StagePlayback::Finished) {
    stage->playback = StagePlayback::Playing;
  }
  return {};
}

std::string audio_unavailable(std::string_view error) {
  return fmt::format("Audio thread unavailable: {}", error);
}

// Clears the previous play error first, so any error recorded afterwards belongs to this attempt.
std::expected<void, std::string> queue_play_file(const AudioState& audio,
                                                 const rotation::Session& session, std::string path,
                                                 std::optional<rotation::RequestId> turn) {
  *audio.play_error->lock() = std::nullopt;
  std::expected<void, std::string> sent;
  {
    auto stage = audio.stage->lock();
    // Each queued file gets the next song number: with song 4 on stage, 5 is sent, and the stage
    // takes 5 only if the send succeeds.
    const std::uint64_t song = stage->song + 1;
    sent = send_audio(audio, audio_cmd::PlayFile{std::move(path), turn, song});
    if (sent) {
      const rotation::Request* on_stage = turn_on_stage(session);
      // The song's turn is the explicit turn when one is given, else the request on stage, else
      // none.
      const auto song_turn = turn ? turn : on_stage ? std::optional(on_stage->id) : std::nullopt;
      *stage = Stage{.playback = StagePlayback::Playing, .song = song, .song_turn = song_turn};
    }
  }
  // A failed send is recorded as the play error, wrapped by audio_unavailable, after the stage
  // lock has been released; the error is then returned as is.
  if (!sent) {
    *audio.play_error->lock() = audio_unavailable(sent.error());
  }
  return sent;
}

std::expected<void, std::string> play_file(SessionState& session, const AudioState& audio,
                                           std::string path) {
  return queue_play_file(audio, *session.lock(), std::move(path));
}

bool reports_song_completed(std::string_view window_label) {
  // Every window except the lyrics window counts, so polls from the lyrics window leave the
  // song-completed flag set.
  return window_label != kLyricsWindowLabel;
}

AudioInfo audio_get_info(AudioState& audio, SessionState& session_state, bool report_completed) {
  AudioInfo info;
  {
    auto session = session_state.lock();
    const rotation::Request* on_stage = turn_on_stage(*session);
    if (on_stage != nullptr) {
      info.stage_request_id = on_stage->id;
    }
    // The stage playback is read while the session lock is still held, so the request id and the
    // playback come from the same locked moment.
    info.stage_playback = audio.stage->lock()->playback;
  }
  info.state = *audio.state->lock();
  info.position = *audio.position->lock();
  info.play_error = *audio.play_error->lock();
  {
    auto decoder = audio.cdg_decoder->lock();
    // When a decoder is loaded, it is moved to the position just read.
    if (*decoder) {
      (*decoder)->seek(info.position);
    }
  }
  if (report_completed) {
    // The flag is read and then cleared, so it reports true to one reporting poll per completion.
    info.song_completed = audio.song_completed->load();
    if (info.song_completed) {
      audio.song_completed->store(false);
    }
  }
  auto volume = audio.volume->lock();
  auto pitch = audio.pitch->lock();
  auto tempo = audio.tempo->lock();
  auto cdg_duration = audio.cdg_duration->lock();
  info.volume = *volume;
  info.pitch = *pitch;
  info.tempo = *tempo;
  info.is_finished = audio.is_finished->load();
  info.has_cdg = audio.has_cdg->load();
  info.cdg_duration = *cdg_duration;
  info.auto_advance = audio.auto_advance->load();
  return info;
}

std::optional<std::string> audio_get_cdg_frame(AudioState& audio) {
  const double position = *audio.position->lock();
  auto decoder = audio.cdg_decoder->lock();
  // With no decoder loaded, there is no frame to give.
  if (!*decoder) {
    return std::nullopt;
  }
  (*decoder)->seek(position);
  // An unchanged frame returns the cached encoding instead of rendering again.
  if (!(*decoder)->changed()) {
    return *audio.last_cdg_frame->lock();
  }
  (*decoder)->clear_changed();
  auto frame = encode_cdg_frame((*decoder)->render_frame());
  // If encoding fails, no frame is returned and the older cached frame is kept.
  if (!frame) {
    return std::nullopt;
  }
  *audio.last_cdg_frame->lock() = *frame;
  return frame;
}

} // namespace corvella::host::commands
