// Folder state/: the seven objects the host commands share, one header each and gathered here with
// their lock order beside the line of the library's jobs (library_line.h), and the values they
// hold: `Guarded<T>`, the audio thread's command messages, the `RelayLink` of the relay client,
// the rotation-changed event that announces a change of the show, the turn on stage that every
// advance of the show checks, and the stage's playback as decided, which every change of playback
// checks and sets. Construction only, no command logic; above platform/.
//
// The seven objects that the host commands share, created once at start-up and kept until the
// process ends. Commands receive the ones they declare by reference, lock what they need, and
// release it before they return; no command keeps a lock or a reference across calls. Work that
// runs outside a command (scan thread, watcher, relay tasks) takes none of these locks, but for
// the scan thread's one take of `LibraryWatcherState` below: it gets copies (database path,
// library folder) and objects of its own.
//
// Lock order. A thread that holds two of these locks took them in this order:
//   1. the session;
//   2. then the song-file map, or `LocalServerState` (announcements go out under the session);
//   3. `LocalServerState` before `DbState`.
// The library's line (`library_line`, a lock of its own: one scan import or change of folder at
// a time, see library/library_turn.h) comes before `LibraryWatcherState`. The job that holds the
// turn, a scan's thread or "start_library_watcher", takes `LibraryWatcherState` alone and briefly,
// to make its folder the current one once it is saved, and no other of these locks; nobody waits
// for the turn while holding one of them (a job copies `DbState`'s database path before it waits).
// `LibraryWatcherState` is released before `DbState` is taken and is never taken while the
// session is held. `BreakTrackState` is never held together with another of these locks. The
// song-file map's lock is never held during an announcement. The audio thread takes the session
// (with the stage's cell after it, and no other of these locks) when a song ends or does not play
// as decided: to record that on the stage and, with auto-advance on, to complete the song's
// turn. The commands that change playback hold the session while they check and set the stage
// and queue their audio command. The cells of `AudioState` have their own rules (audio_state.h).
#pragma once

#include "corvella/host/state/audio_state.h"
#include "corvella/host/state/break_track_state.h"
#include "corvella/host/state/db_state.h"
#include "corvella/host/state/guarded.h"
#include "corvella/host/state/library_line.h"
#include "corvella/host/state/library_watcher_state.h"
#include "corvella/host/state/local_server_state.h"
#include "corvella/host/state/session_state.h"
#include "corvella/host/state/song_file_map.h"

#include <filesystem>
#include <memory>
#include <optional>

namespace corvella::host {

// What start-up knows before the shared objects exist.
struct SharedStateInit {
  AudioCmdSender cmd_tx; // the audio queue's sending end
  // Cells already shared with a running audio thread; none: fresh cells around `cmd_tx`.
  std::optional<AudioState> audio = std::nullopt;
  std::filesystem::path db_path = kCatalogFileName;  // the catalog database file
  std::optional<std::filesystem::path> library_path; // the folder saved in the catalog
  catalog::BreakTrackPlaylist playlist;              // the saved break-music playlist
  std::shared_ptr<SessionState> session;             // a new show when none is given
};

// The seven objects, in the order of registration, and the line of the library's jobs.
struct SharedState {
  explicit SharedState(SharedStateInit init);
  SharedState(const SharedState&) = delete;
  SharedState& operator=(const SharedState&) = delete;

  std::shared_ptr<SessionState> session;
  std::shared_ptr<SongFileMapState> song_files;
  Guarded<DbState> db;
  Guarded<LibraryWatcherState> library_watcher;
  AudioState audio;
  Guarded<BreakTrackState> break_tracks;
  Guarded<LocalServerState> local_server;
  // Scans and changes of folder, one at a time in the order they were asked for.
  LibraryLine library_line;
};

} // namespace corvella::host
