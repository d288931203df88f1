// The stage's playback as the show decided it. Each command that changes playback sets it at the
// moment it acts, before the audio thread applies what it queued: a song queued to play is
// playing, a pause paused, a stop stopped. The audio thread sets it when a song ends by itself
// (finished) or cannot be played (stopped). A command decided on a playback that is no longer
// the stage's is refused with `kPlaybackChanged`, so two windows, a late answer and the audio
// thread's own end of a song cannot act on a playback that is gone.
//
// The value lives in `AudioState::stage`. It is written only while the session is held (taken
// after it), so that a command's checks of the turn and of the playback and its change of both
// are one step; the status poll reads it alone.
#pragma once

#include "corvella/rotation/models/ids.h"
#include "corvella/support/json_codec.h"

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace corvella::host {

enum class StagePlayback {
  Playing,  // a song was queued to play, or resumed
  Paused,   // a pause was decided on a playing song
  Stopped,  // nothing plays: at start, after a stop, or a song that could not be played
  Finished, // the song ended by itself
};

// The refusal of a call decided on a playback that is no longer the stage's.
inline constexpr std::string_view kPlaybackChanged = "The playback on stage has changed";

struct Stage {
  StagePlayback playback = StagePlayback::Stopped;
  // The number of the last song queued to play, from 1 (0: none yet); each `PlayFile` carries
  // its number, so the audio thread tells the stage's song from one it has been replaced by.
  std::uint64_t song = 0;
  // The turn on stage when that song was queued (none between turns): the turn its end ends.
  std::optional<rotation::RequestId> song_turn;
};

// Succeeds while the stage's playback is `seen`. Error: `kPlaybackChanged`.
[[nodiscard]] std::expected<void, std::string> check_playback(const Stage& stage,
                                                              StagePlayback seen);

} // namespace corvella::host

template <> struct corvella::support::json::Enum<corvella::host::StagePlayback> {
  static constexpr std::string_view name = "StagePlayback";
  static constexpr std::array cases = {
      std::pair{corvella::host::StagePlayback::Playing, "playing"},
      std::pair{corvella::host::StagePlayback::Paused, "paused"},
      std::pair{corvella::host::StagePlayback::Stopped, "stopped"},
      std::pair{corvella::host::StagePlayback::Finished, "finished"},
  };
};
