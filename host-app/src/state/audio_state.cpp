/*
 * Builds the playback cells with their start values. Each value sits in a shared, guarded cell and
 * each flag in a shared atomic, so copies of AudioState refer to the same storage and other
 * threads can hold the cells too.
 */
#include "corvella/host/state/audio_state.h"

namespace corvella::host {

namespace {
template <class T> Cell<T> cell(T value) {
  return std::make_shared<Guarded<T>>(std::move(value));
}
Flag flag(bool value) {
  return std::make_shared<std::atomic<bool>>(value);
}
} // namespace

AudioState AudioState::create(AudioCmdSender cmd_tx) {
  // Start values: stopped at position 0, volume 1, tempo 1, pitch 0, is_finished true so nothing
  // counts as playing, and auto_advance on.
  return AudioState{
      .cmd_tx = std::move(cmd_tx),
      .position = cell(0.0),
      .state = cell(audio::PlaybackState::Stopped),
      .volume = cell(1.0F),
      .pitch = cell(0.0F),
      .tempo = cell(1.0F),
      .is_finished = flag(true),
      .has_cdg = flag(false),
      .cdg_duration = cell(0.0),
      .cdg_decoder = cell(std::optional<audio::CdgDecoder>{}),
      .auto_advance = flag(true),
      .song_completed = flag(false),
      .play_error = cell(std::optional<std::string>{}),
      .unplayed_turn = cell(std::optional<rotation::RequestId>{}),
      .stage = cell(Stage{}),
      .last_cdg_frame = cell(std::optional<std::string>{}),
  };
}

} // namespace corvella::host
