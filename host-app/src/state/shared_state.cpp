/*
 * Builds the host's shared state from its init. A session or audio state given in the init is
 * taken over, and a fresh one is made otherwise. The catalog connection and folder watcher start
 * empty, and the break tracks start with a ten-second advance delay and silence on completion.
 */
#include "corvella/host/state/shared_state.h"

namespace corvella::host {

SharedState::SharedState(SharedStateInit init)
    : session(init.session ? std::move(init.session) : make_session_state()),
      song_files(std::make_shared<SongFileMapState>()),
      db(DbState{.conn = std::nullopt, .db_path = init.db_path}),
      library_watcher(LibraryWatcherState{.watcher = nullptr, .library_path = init.library_path}),
      audio(init.audio ? std::move(*init.audio) : AudioState::create(std::move(init.cmd_tx))),
      break_tracks(BreakTrackState{.playlist = std::move(init.playlist),
                                   .db_path = init.db_path,
                                   .auto_advance_delay_secs = 10.0,
                                   .completion_mode = audio::CompletionMode::Silence}),
      local_server() {}

} // namespace corvella::host
