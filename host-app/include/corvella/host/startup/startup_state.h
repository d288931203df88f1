// Start-up up to the shell: the show, the audio command queue and its cells, the running audio
// thread, and what the catalog keeps across runs (the library folder, the break-music playlist),
// made in that order. Main thread, once, before the shell exists.
#pragma once

#include "corvella/host/audio/audio_thread.h"
#include "corvella/host/state/shared_state.h"

#include <expected>
#include <filesystem>
#include <functional>
#include <string>

namespace corvella::host {

using AudioThreadSpawner = std::function<std::expected<void, std::string>(AudioThreadParts)>;

// How the audio thread is started; the program uses the defaults, tests their own player.
struct AudioThreadStart {
  PlayerOpener open_player = open_audio_player;
  LineWriter write_line = write_stderr_line;
  AudioThreadSpawner spawn = spawn_audio_thread;
  EventSink* events = nullptr; // the thread's events; borrowed for the life of the process
};

// Everything the shared state is made of, with the audio thread already running on its cells.
// When the thread cannot be started this is a fatal error ("failed to spawn thread: " and the
// system's text, exit status 101). No failure of the catalog stops it: a folder that cannot be
// read is none, a playlist that cannot be loaded is empty (and reported on standard error).
[[nodiscard]] SharedStateInit start_shared_state(const std::filesystem::path& db_path,
                                                 AudioThreadStart audio = {});

} // namespace corvella::host
