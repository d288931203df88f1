// What the host knows of playback: the sending end of the audio command queue and the cells
// that the audio thread publishes into. Each cell is shared by reference count with the audio
// thread (all but `cmd_tx` and `last_cdg_frame`) and has its own lock, or is an atomic flag read
// and written without one. The fields never change after start-up; only the cells' contents do.
//
// Where cells are held together: "audio_get_info" takes volume, pitch, tempo, cdg_duration in
// that order; "audio_get_cdg_frame" takes last_cdg_frame while it holds cdg_decoder. The
// commands that queue a song to play clear `play_error` (alone) before they send, and set it
// when the audio thread is gone. "complete_current" reads `unplayed_turn` under the session.
// `stage` is written only while the session is held (session first, then `stage`), by the
// commands that change playback and by the audio thread; the status poll reads it alone.
#pragma once

#include "corvella/audio/cdg.h"
#include "corvella/audio/playback_state.h"
#include "corvella/host/state/audio_cmd.h"
#include "corvella/host/state/guarded.h"
#include "corvella/host/state/stage.h"
#include "corvella/rotation/models/ids.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>

namespace corvella::host {

template <class T> using Cell = std::shared_ptr<Guarded<T>>;
using Flag = std::shared_ptr<std::atomic<bool>>;

struct AudioState {
  AudioCmdSender cmd_tx;
  Cell<double> position;            // seconds
  Cell<audio::PlaybackState> state; // changed only when a command is applied or a song ends
  Cell<float> volume;               // as the last command sent it (not clamped)
  Cell<float> pitch;                // semitones, as sent
  Cell<float> tempo;                // speed factor, as sent
  Flag is_finished;                 // no playback, or nothing left to play
  Flag has_cdg;                     // the current song has CD+G graphics
  Cell<double> cdg_duration;        // seconds of CD+G data of the last song that had some
  Cell<std::optional<audio::CdgDecoder>> cdg_decoder;
  Flag auto_advance;                           // complete the turn when a song ends by itself
  Flag song_completed;                         // set by an auto-advance; cleared when read
  Cell<std::optional<std::string>> play_error; // why the last song to play could not start
  // The turn whose song could not start, until a song of that turn starts: it ends unsung.
  Cell<std::optional<rotation::RequestId>> unplayed_turn;
  Cell<Stage> stage; // the playback as decided, which the cells above follow once applied
  Cell<std::optional<std::string>> last_cdg_frame; // the last frame sent, Base64 JPEG

  // Fresh cells with the start values (position 0, stopped, volume 1, pitch 0, tempo 1,
  // finished, no CD+G, auto-advance on, nothing completed, no play error, no unplayed turn, a
  // stopped stage with no song yet, no frame) around `cmd_tx`.
  [[nodiscard]] static AudioState create(AudioCmdSender cmd_tx);
};

} // namespace corvella::host
