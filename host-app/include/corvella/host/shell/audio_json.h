// The JSON form of the playback status: an object with its keys in field order, each number in
// the shortest text that reads back at its own width (32-bit for volume, pitch and tempo).
#pragma once

#include "corvella/host/commands/audio_commands.h"
#include "corvella/support/json_codec.h"

#include <string_view>
#include <tuple>

template <> struct corvella::support::json::Record<corvella::host::commands::AudioInfo> {
  using V = corvella::host::commands::AudioInfo;
  static constexpr std::string_view name = "AudioInfo";
  static constexpr auto fields = std::make_tuple(
      field("state", &V::state), field("position", &V::position), field("volume", &V::volume),
      field("pitch", &V::pitch), field("tempo", &V::tempo), field("is_finished", &V::is_finished),
      field("has_cdg", &V::has_cdg), field("cdg_duration", &V::cdg_duration),
      field("auto_advance", &V::auto_advance), field("song_completed", &V::song_completed),
      field("play_error", &V::play_error));
};
