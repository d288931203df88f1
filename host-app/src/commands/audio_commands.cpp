#include "corvella/host/commands/audio_commands.h"

#include "commands/turn_on_stage.h"
#include "corvella/host/audio/cdg_frame.h"
#include "corvella/host/platform/window_facility.h"

#include <fmt/format.h>
#include <utility>

namespace corvella::host::commands {

std::expected<void, std::string> send_audio(const AudioState& audio, AudioCmd cmd) {
  if (auto sent = audio.cmd_tx.send(std::move(cmd)); !sent) {
    return std::unexpected(sent.error().message());
  }
  return {};
}

std::expected<void, std::string> stop_turn_song(SessionState& session_state,
                                                const AudioState& audio, std::string_view turn) {
  auto session = session_state.lock();
  if (auto current = check_on_stage(*session, turn); !current) {
    return current;
  }
  return send_audio(audio, audio_cmd::Stop{});
}

std::string audio_unavailable(std::string_view error) {
  return fmt::format("Audio thread unavailable: {}", error);
}

std::expected<void, std::string> queue_play_file(const AudioState& audio, std::string path,
                                                 std::optional<rotation::RequestId> turn) {
  *audio.play_error->lock() = std::nullopt;
  auto sent = send_audio(audio, audio_cmd::PlayFile{std::move(path), turn});
  if (!sent) {
    *audio.play_error->lock() = audio_unavailable(sent.error());
  }
  return sent;
}

bool reports_song_completed(std::string_view window_label) {
  return window_label != kLyricsWindowLabel;
}

AudioInfo audio_get_info(AudioState& audio, bool report_completed) {
  AudioInfo info;
  info.state = *audio.state->lock();
  info.position = *audio.position->lock();
  info.play_error = *audio.play_error->lock();
  {
    auto decoder = audio.cdg_decoder->lock();
    if (*decoder) {
      (*decoder)->seek(info.position);
    }
  }
  if (report_completed) {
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
  if (!*decoder) {
    return std::nullopt;
  }
  (*decoder)->seek(position);
  if (!(*decoder)->changed()) {
    return *audio.last_cdg_frame->lock();
  }
  (*decoder)->clear_changed();
  auto frame = encode_cdg_frame((*decoder)->render_frame());
  if (!frame) {
    return std::nullopt;
  }
  *audio.last_cdg_frame->lock() = *frame;
  return frame;
}

} // namespace corvella::host::commands
