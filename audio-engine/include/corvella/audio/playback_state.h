// PlaybackState: what the host publishes about its player (stopped, playing, paused). Its text
// is also its JSON form.
#pragma once

#include "corvella/support/json_codec.h"

#include <array>
#include <string_view>
#include <utility>

namespace corvella::audio {

enum class PlaybackState { Stopped, Playing, Paused };

// "stopped", "playing" or "paused".
[[nodiscard]] std::string_view to_text(PlaybackState state);

} // namespace corvella::audio

template <> struct corvella::support::json::Enum<corvella::audio::PlaybackState> {
  static constexpr std::string_view name = "PlaybackState";
  static constexpr std::array cases = {
      std::pair{corvella::audio::PlaybackState::Stopped, "stopped"},
      std::pair{corvella::audio::PlaybackState::Playing, "playing"},
      std::pair{corvella::audio::PlaybackState::Paused, "paused"},
  };
};
