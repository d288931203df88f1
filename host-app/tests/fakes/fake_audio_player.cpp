/*
 * Carries out the scripted player's calls. Each call appends its text to the shared script's log,
 * then reads or changes the script's song, clock and settings. A test can therefore see both what
 * was asked and the state that followed.
 */
#include "fakes/fake_audio_player.h"

#include <fmt/format.h>
#include <system_error>

namespace corvella::host::testing {

std::expected<audio::KaraokeSource, audio::AudioError>
FakeAudioPlayer::play_file(const std::string& path) {
  s_->calls.push_back("play " + path);
  // The previous song is dropped before the lookup, so a failed play leaves nothing loaded.
  unload();
  const auto song = s_->songs.find(path);
  if (song == s_->songs.end()) {
    return std::unexpected(
        audio::AudioError::io(std::make_error_code(std::errc::no_such_file_or_directory)));
  }
  s_->loaded = path;
  return song->second;
}

std::expected<audio::KaraokeSource, audio::AudioError> FakeAudioPlayer::seek(double seconds) {
  s_->calls.push_back(fmt::format("seek {}", seconds));
  if (!s_->loaded) {
    return std::unexpected(audio::AudioError::playback("No current file to seek"));
  }
  if (s_->seek_fails) {
    return std::unexpected(audio::AudioError::playback("Seek failed"));
  }
  // Negative targets clamp to 0, so seek -3 stores 0.0. Clearing ran_out makes the song unfinished
  // again.
  s_->position = seconds > 0.0 ? seconds : 0.0;
  s_->ran_out = false;
  // Gives back the loaded song's source, as play_file did.
  return s_->songs.at(*s_->loaded);
}

void FakeAudioPlayer::stop() {
  s_->calls.emplace_back("stop");
  unload();
}

void FakeAudioPlayer::unload() {
  s_->loaded.reset();
  s_->ran_out = false;
  s_->position = 0.0;
}

void FakeAudioPlayer::set_volume(float volume) {
  s_->calls.push_back(fmt::format("volume {}", volume));
  s_->volume = volume;
}

void FakeAudioPlayer::set_pitch(float semitones) {
  s_->calls.push_back(fmt::format("pitch {}", semitones));
  s_->pitch = semitones;
}

void FakeAudioPlayer::set_tempo(float tempo) {
  s_->calls.push_back(fmt::format("tempo {}", tempo));
  s_->tempo = tempo;
}

audio::KaraokeSource fake_song(std::optional<std::vector<std::uint8_t>> cdg) {
  return audio::KaraokeSource{.audio = {}, .name = "song", .cdg = std::move(cdg)};
}

} // namespace corvella::host::testing
