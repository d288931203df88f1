#include "corvella/host/startup/startup_state.h"

#include "corvella/host/library/app_settings.h"
#include "corvella/host/startup/fatal_error.h"
#include "corvella/host/startup/startup_playlist.h"

namespace corvella::host {

SharedStateInit start_shared_state(const std::filesystem::path& db_path, AudioThreadStart audio) {
  // The live show, one reference for the registry and one for the audio thread.
  std::shared_ptr<SessionState> session = make_session_state();

  // The audio command queue: unbounded, so sending never blocks.
  auto [cmd_tx, cmd_rx] = make_audio_queue();

  // The playback cells with their start values; those in AudioThreadCells are shared with the
  // audio thread.
  AudioState cells = AudioState::create(std::move(cmd_tx));

  // The audio thread opens its own output and runs while start-up goes on; nothing waits for it.
  auto spawned = audio.spawn(AudioThreadParts{
      .commands = std::move(cmd_rx),
      .cells = AudioThreadCells::of(cells),
      .session = session,
      .open_player = std::move(audio.open_player),
      .write_line = std::move(audio.write_line),
      .events = audio.events,
  });
  if (!spawned) {
    fatal_error("failed to spawn thread: " + spawned.error());
  }

  // The song-file map is made empty with the shared state. The saved library folder is known
  // from the start but not watched; then the break-music playlist.
  std::optional<std::filesystem::path> library_path = load_persisted_library_path(db_path);
  catalog::BreakTrackPlaylist playlist = load_startup_playlist(db_path.string());

  return SharedStateInit{
      .cmd_tx = {},
      .audio = std::move(cells),
      .db_path = db_path,
      .library_path = std::move(library_path),
      .playlist = std::move(playlist),
      .session = std::move(session),
  };
}

} // namespace corvella::host
