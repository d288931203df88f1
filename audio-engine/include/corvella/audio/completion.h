// CompletionMode: what should follow the end of a song. The host stores and answers it;
// nothing in the audio engine acts on it. Its text is also its JSON form.
#pragma once

#include "corvella/support/json_codec.h"

#include <array>
#include <string_view>
#include <utility>

namespace corvella::audio {

enum class CompletionMode { Silence, AutoCrossfadeBreak, DelayThenAutoPlay };

// "silence", "auto_crossfade_break" or "delay_then_auto_play".
[[nodiscard]] std::string_view to_text(CompletionMode mode);

} // namespace corvella::audio

template <> struct corvella::support::json::Enum<corvella::audio::CompletionMode> {
  static constexpr std::string_view name = "CompletionMode";
  static constexpr std::array cases = {
      std::pair{corvella::audio::CompletionMode::Silence, "silence"},
      std::pair{corvella::audio::CompletionMode::AutoCrossfadeBreak, "auto_crossfade_break"},
      std::pair{corvella::audio::CompletionMode::DelayThenAutoPlay, "delay_then_auto_play"},
  };
};
