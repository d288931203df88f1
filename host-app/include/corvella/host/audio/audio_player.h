// `AudioPlayer`: what the audio thread asks of its player, so that the thread's logic runs over
// the audio engine's `Player` in the program and over a fake in tests. Owned and used by the
// audio thread alone, never shared.
#pragma once

#include "corvella/audio/audio_error.h"
#include "corvella/audio/source.h"

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace corvella::host {

class AudioPlayer {
public:
  virtual ~AudioPlayer() = default;

  // Stops whatever plays, then loads and starts `path` with the position clock at 0.
  [[nodiscard]] virtual std::expected<audio::KaraokeSource, audio::AudioError>
  play_file(const std::string& path) = 0;
  // Reloads the current song and plays it from `seconds` (also when paused).
  [[nodiscard]] virtual std::expected<audio::KaraokeSource, audio::AudioError>
  seek(double seconds) = 0;
  virtual void pause() = 0;
  virtual void resume() = 0;
  virtual void stop() = 0;
  virtual void set_volume(float volume) = 0;
  // Pitch and tempo apply from the next play or seek; the position uses a new tempo at once.
  virtual void set_pitch(float semitones) = 0;
  virtual void set_tempo(float tempo) = 0;
  // Seconds into the song; 0 with nothing started since the last stop.
  [[nodiscard]] virtual double position() const = 0;
  // True with no playback, or when the playback has nothing left to play.
  [[nodiscard]] virtual bool is_finished() const = 0;
};

// The file beside the catalog (in the working directory) where the player's FFT plans are saved,
// so that only the program's first start measures them.
inline constexpr const char* kFftWisdomFileName = "karaoke_fftw_wisdom.txt";

// Opens the audio thread's player, or gives why it cannot.
using PlayerOpener =
    std::function<std::expected<std::unique_ptr<AudioPlayer>, audio::AudioError>()>;

// The audio engine's player on the default output device (`Player::create`), or its error.
[[nodiscard]] std::expected<std::unique_ptr<AudioPlayer>, audio::AudioError> open_audio_player();

// Opens the same player with its FFT plans loaded from, or saved to, `fft_wisdom`
// (`Player::create`); a wisdom file that cannot be read or written never stops playback.
[[nodiscard]] PlayerOpener audio_player_opener(std::filesystem::path fft_wisdom);

} // namespace corvella::host
