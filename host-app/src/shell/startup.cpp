#include "corvella/host/shell/startup.h"

#include "corvella/host/audio/audio_cmd.h"
#include "corvella/host/library/app_settings.h"
#include "corvella/host/platform/app_handle.h"
#include "corvella/host/platform/gtk_shell.h"
#include "corvella/host/shell/dispatcher.h"
#include "corvella/host/shell/embedded_assets.h"
#include "corvella/host/shell/fatal_error.h"
#include "corvella/host/shell/startup_playlist.h"
#include "corvella/host/state/shared_state.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>

namespace corvella::host {

namespace {

// The shell's asynchronous runtime: each task ("scan_library_cmd") on a thread of its own,
// running beside the main loop; it answers through the bridge, which posts onto the loop.
void run_task(std::function<void()> task) { std::thread(std::move(task)).detach(); }

// The bridge's handler of the page's calls: the dispatcher, with JSON arguments.
CommandHandler dispatch_with(const Dispatcher& dispatcher) {
  return [&dispatcher](std::string_view name, std::string_view args, CommandCompletion done) {
    return dispatcher.dispatch(name, CallArgs::json(args), std::move(done)) == Dispatch::Handled;
  };
}

} // namespace

void run() {
  // 1. The catalog: a relative path, so every connection opens it in the working directory.
  const std::filesystem::path db_path = kCatalogFileName;

  // 2. The live show, one reference for the registry and one for the audio thread.
  std::shared_ptr<SessionState> session = make_session_state();

  // 3. The audio command queue: unbounded, so sending never blocks.
  auto [cmd_tx, cmd_rx] = make_audio_queue();

  // 4-5. AUDIO THREAD: create the playback cells here and start the audio thread with the
  // receiving end, the session and its eleven cells (a failure to spawn it is fatal: "failed to
  // spawn thread" and the system error). Until it exists the receiving end is dropped, so audio
  // commands answer as they do once the audio thread has ended.
  { [[maybe_unused]] const AudioCmdReceiver unused = std::move(cmd_rx); }

  // 6. The song-file map is made empty with the shared state (step 9).
  // 7. The saved library folder; no watcher is started.
  std::optional<std::filesystem::path> library_path = load_persisted_library_path(db_path);
  // 8. The break-music playlist.
  catalog::BreakTrackPlaylist playlist = load_startup_playlist(db_path);

  // 9. The shell, the seven shared objects and the dispatcher. They live until the process ends.
  GtkShell shell(embedded_page_assets());
  SharedState state(SharedStateInit{
      .cmd_tx = std::move(cmd_tx),
      .db_path = db_path,
      .library_path = std::move(library_path),
      .playlist = std::move(playlist),
      .session = std::move(session),
  });
  const Dispatcher dispatcher(state, AppHandle(shell.events(), shell.windows()), run_task);
  shell.set_command_handler(dispatch_with(dispatcher));

  // 10-11. The compiled-in context is static data; run the shell with it on this thread.
  const auto status = shell.run();
  if (!status) {
    fatal_error("running the application failed: " + status.error());
  }
  // The application quit: end here, without the shared state's destructors.
  std::fflush(nullptr);
  std::_Exit(*status);
}

} // namespace corvella::host
