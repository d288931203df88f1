// `AudioCmd`: what the host asks of its audio thread, the only owner of the player. Commands go
// on an unbounded queue with many senders (the commands on the main thread) and one receiver
// (the audio thread), which applies them in the order they were sent. A send never blocks; it
// fails with "sending on a closed channel" once the audio thread has ended.
#pragma once

#include "corvella/rotation/models/ids.h"
#include "corvella/support/channel.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace corvella::host {

namespace audio_cmd {
struct PlayFile {
  std::string path;                                       // passed to the player unchanged
  std::optional<rotation::RequestId> turn = std::nullopt; // the turn whose song this is, if any
  std::uint64_t song = 0; // its number on the stage (stage.h), given as it was queued
  friend bool operator==(const PlayFile&, const PlayFile&) = default;
};
struct Pause {
  friend bool operator==(const Pause&, const Pause&) = default;
};
struct Resume {
  friend bool operator==(const Resume&, const Resume&) = default;
};
struct Stop {
  friend bool operator==(const Stop&, const Stop&) = default;
};
struct SetVolume {
  float volume = 1.0F; // 1.0 is full volume
  friend bool operator==(const SetVolume&, const SetVolume&) = default;
};
struct SetPitch {
  float semitones = 0.0F;
  friend bool operator==(const SetPitch&, const SetPitch&) = default;
};
struct SetTempo {
  float tempo = 1.0F; // speed factor, 1.0 is normal
  friend bool operator==(const SetTempo&, const SetTempo&) = default;
};
struct Seek {
  double seconds = 0.0; // from the start of the song
  friend bool operator==(const Seek&, const Seek&) = default;
};
struct SetAutoAdvance {
  bool enabled = true;
  friend bool operator==(const SetAutoAdvance&, const SetAutoAdvance&) = default;
};
} // namespace audio_cmd

using AudioCmd = std::variant<audio_cmd::PlayFile, audio_cmd::Pause, audio_cmd::Resume,
                              audio_cmd::Stop, audio_cmd::SetVolume, audio_cmd::SetPitch,
                              audio_cmd::SetTempo, audio_cmd::Seek, audio_cmd::SetAutoAdvance>;

using AudioCmdSender = support::Sender<AudioCmd>;
using AudioCmdReceiver = support::Receiver<AudioCmd>;

// A new audio command queue: the sending end for `AudioState.cmd_tx`, the receiving end for the
// audio thread.
[[nodiscard]] inline std::pair<AudioCmdSender, AudioCmdReceiver> make_audio_queue() {
  return support::make_channel<AudioCmd>();
}

} // namespace corvella::host
