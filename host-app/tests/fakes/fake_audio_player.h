// A player that plays nothing: songs are known by path, and the test says when the audio has
// run out and how far the clock stands. Every call is logged as a short text ("play a.mp3",
// "seek 12.5", "pause", ...). The script outlives the player, which the loop owns.
#pragma once

#include "corvella/host/audio/audio_player.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvella::host::testing {

struct FakePlayerScript {
  std::map<std::string, audio::KaraokeSource> songs; // what play_file finds; others fail
  std::optional<std::string> loaded;                 // the current song
  bool ran_out = false;                              // the current song has nothing left
  bool seek_fails = false;                           // seeking fails, leaving the song as it was
  double position = 0.0;
  float volume = 1.0F;
  float pitch = 0.0F;
  float tempo = 1.0F;
  std::vector<std::string> calls;
};

class FakeAudioPlayer final : public AudioPlayer {
public:
  explicit FakeAudioPlayer(std::shared_ptr<FakePlayerScript> script) : s_(std::move(script)) {}

  std::expected<audio::KaraokeSource, audio::AudioError>
  play_file(const std::string& path) override;
  std::expected<audio::KaraokeSource, audio::AudioError> seek(double seconds) override;
  void pause() override { s_->calls.emplace_back("pause"); }
  void resume() override { s_->calls.emplace_back("resume"); }
  void stop() override;
  void set_volume(float volume) override;
  void set_pitch(float semitones) override;
  void set_tempo(float tempo) override;
  double position() const override { return s_->position; }
  bool is_finished() const override { return !s_->loaded || s_->ran_out; }

private:
  void unload();

  std::shared_ptr<FakePlayerScript> s_;
};

// A song without CD+G data, or with these CD+G bytes.
[[nodiscard]] audio::KaraokeSource fake_song(std::optional<std::vector<std::uint8_t>> cdg = {});

} // namespace corvella::host::testing
