// Player: plays one song at a time on an output device, with volume, pitch (semitones), tempo,
// pause, resume, stop, seek, a position clock and a finished test, and a crossfade to another
// song. Songs are loaded whole into memory; no file stays open while one plays.
//
// Threads: owned and driven by one thread and never shared. The output's mixing thread pulls
// the samples (and runs the pitch and tempo processing); a crossfade's fade-out thread owns the
// old song's queue outright and shares only a cancel signal with the player.
// Invariants: pitch in -6..+6, tempo in 0.5..2.0, volume in 0..1; `pause_started_` is present
// only while paused, and only with a current queue.
#pragma once

#include "corvella/audio/audio_error.h"
#include "corvella/audio/output/output_device.h"
#include "corvella/audio/source.h"
#include "corvella/support/clock.h"

#include <chrono>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>

namespace corvella::audio {

namespace detail {
class FadeCancel;
}

class Player {
public:
  using Clock = support::MonotonicClock;

  // Opens the default output device and times playback with the steady clock. Fails with
  // Playback carrying the output's error text when no device can be opened. Every constructor
  // also makes the pitch and tempo processing's FFT plans (once per process), so that no play,
  // seek or crossfade waits for them: loaded from the wisdom file `fft_wisdom` when an earlier
  // run saved them there, otherwise measured (about half a second) and saved to it
  // (`prepare_pitch_tempo`). No wisdom file is used when it is empty.
  [[nodiscard]] static std::expected<Player, AudioError>
  create(const std::filesystem::path& fft_wisdom = {});

  // A player on `output`, timed by `clock`, which is borrowed and must outlive the player.
  Player(std::unique_ptr<output::OutputDevice> output, const Clock& clock,
         const std::filesystem::path& fft_wisdom = {});

  // The player of `create`; when no device opens it logs "Failed to create audio player: {}"
  // and plays to a null output, so that it stays usable.
  Player();

  ~Player();
  Player(Player&&) noexcept;
  Player& operator=(Player&&) noexcept;
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  // Stops whatever plays, then loads, decodes and starts `path` at the current volume, pitch
  // and tempo, with the position clock at 0. Returns the loaded song. After a failure the
  // player is stopped.
  [[nodiscard]] std::expected<KaraokeSource, AudioError>
  play_file(const std::filesystem::path& path);
  // Ends the current song and clears the position clock. Always succeeds.
  std::expected<void, AudioError> stop();
  // Pauses the current song and notes when; nothing without one. Always succeeds.
  std::expected<void, AudioError> pause();
  // Lets the current song play and discounts the pause; nothing without one. Always succeeds.
  std::expected<void, AudioError> resume();
  // Reloads the current song and plays it from `seconds` (NaN and negative count as 0), also
  // when paused. After a failure the current song plays on unchanged.
  [[nodiscard]] std::expected<KaraokeSource, AudioError> seek(double seconds);
  // Fades the current song out over `seconds` on a thread of its own while `path` starts at
  // once at the current volume. After a failure the current song plays on.
  [[nodiscard]] std::expected<KaraokeSource, AudioError>
  crossfade_to(const std::filesystem::path& path, double seconds);

  // Seconds played: the playing song's tempo × (time since the start − time paused); 0 without
  // a song. A wall clock: it keeps growing after the song's audio has run out.
  [[nodiscard]] double position() const;
  // True without a song, or when everything queued has been played.
  [[nodiscard]] bool is_finished() const;

  // Limits to 0..1 and applies at once. NaN is ignored.
  void set_volume(float volume);
  // Limits to -6..+6; takes effect at the next play, seek or crossfade. NaN is ignored.
  void set_pitch(float semitones);
  // Limits to 0.5..2.0; takes effect at the next play, seek or crossfade, for the audio and the
  // position alike. NaN is ignored.
  void set_tempo(float factor);

  [[nodiscard]] float volume() const { return volume_; }
  [[nodiscard]] float pitch() const { return pitch_; }
  [[nodiscard]] float tempo() const { return tempo_; }

private:
  struct Loaded;
  using TimePoint = Clock::time_point;

  // Loads `path` and builds a queue for it at `volume`, starting at `start` seconds when given.
  [[nodiscard]] std::expected<Loaded, AudioError>
  build_queue(const std::filesystem::path& path, std::optional<double> start, float volume);
  void start_clock(TimePoint started);

  std::unique_ptr<output::OutputDevice> output_; // declared first: closed last
  const Clock* clock_;
  std::unique_ptr<output::PlaybackQueue> sink_;
  std::unique_ptr<detail::FadeCancel> crossfade_cancel_;
  std::optional<std::filesystem::path> current_path_;
  std::optional<TimePoint> play_started_;
  std::optional<TimePoint> pause_started_;
  std::chrono::steady_clock::duration paused_total_{};
  float pitch_ = 0.0f;
  float tempo_ = 1.0f;
  float playing_tempo_ = 1.0f; // the tempo the current song was started with
  float volume_ = 1.0f;
};

} // namespace corvella::audio
