/*
 * Wraps the audio engine's `audio::Player` in the `AudioPlayer` interface that the audio thread
 * drives, and provides ways to open one. `open_engine_player` creates the engine player from an
 * FFT wisdom path and passes the engine's error on unchanged if creation fails.
 * `open_audio_player` opens one with an empty path, and `audio_player_opener` returns a callable
 * that opens a new player each time it is called.
 */
#include "corvella/host/audio/audio_player.h"

#include "corvella/audio/player.h"

namespace corvella::host {

namespace {

// The audio engine's player behind the thread's interface; the results that always succeed
// are dropped.
class EnginePlayer final : public AudioPlayer {
public:
  explicit EnginePlayer(audio::Player player) : player_(std::move(player)) {}

  std::expected<audio::KaraokeSource, audio::AudioError>
  play_file(const std::string& path) override {
    return player_.play_file(path);
  }
  std::expected<audio::KaraokeSource, audio::AudioError> seek(double seconds) override {
    return player_.seek(seconds);
  }
  void pause() override { (void)player_.pause(); }
  void resume() override { (void)player_.resume(); }
  void stop() override { (void)player_.stop(); }
  void set_volume(float volume) override { player_.set_volume(volume); }
  void set_pitch(float semitones) override { player_.set_pitch(semitones); }
  void set_tempo(float tempo) override { player_.set_tempo(tempo); }
  double position() const override { return player_.position(); }
  bool is_finished() const override { return player_.is_finished(); }

private:
  audio::Player player_;
};

std::expected<std::unique_ptr<AudioPlayer>, audio::AudioError>
open_engine_player(const std::filesystem::path& fft_wisdom) {
  auto player = audio::Player::create(fft_wisdom);
  if (!player) {
    return std::unexpected(std::move(player.error()));
  }
  return std::make_unique<EnginePlayer>(std::move(*player));
}

} // namespace

std::expected<std::unique_ptr<AudioPlayer>, audio::AudioError> open_audio_player() {
  return open_engine_player({});
}

PlayerOpener audio_player_opener(std::filesystem::path fft_wisdom) {
  // The path is moved into the closure, so the opener keeps its own copy after the caller's path
  // is gone.
  return [fft_wisdom = std::move(fft_wisdom)] { return open_engine_player(fft_wisdom); };
}

} // namespace corvella::host
