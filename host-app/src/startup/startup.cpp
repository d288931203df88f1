#include "corvella/host/startup/startup.h"

#include "corvella/host/audio/audio_player.h"
#include "corvella/host/command_table/dispatcher.h"
#include "corvella/host/gtk/gtk_shell.h"
#include "corvella/host/library/catalog_connection.h"
#include "corvella/host/platform/app_handle.h"
#include "corvella/host/platform/deferred_event_sink.h"
#include "corvella/host/shell/dispatch_handler.h"
#include "corvella/host/shell/embedded_assets.h"
#include "corvella/host/shell/folder_picker_start.h"
#include "corvella/host/startup/catalog_claim.h"
#include "corvella/host/startup/fatal_error.h"
#include "corvella/host/startup/startup_state.h"
#include "corvella/host/state/shared_state.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <glib.h>
#include <optional>
#include <thread>

namespace corvella::host {

namespace {

// The shell's asynchronous runtime: each task (the two scans) on a thread of its own,
// running beside the main loop; it answers through the bridge, which posts onto the loop.
void run_task(std::function<void()> task) {
  std::thread(std::move(task)).detach();
}

} // namespace

void run() {
  // One show per catalog: ends here when another copy runs on the catalog in this folder. Held
  // until the process ends.
  static CatalogClaim claim = claim_catalog_folder();

  // The catalog path (relative, so every connection opens it in the working directory),
  // the show, the audio queue and cells, the running audio thread (its player's FFT plans saved
  // beside the catalog), the saved library folder (not watched) and the break-music playlist.
  // The audio thread starts before the shell; its events reach the windows once the shell is
  // there. The sink lives until the process ends.
  static DeferredEventSink audio_events;
  SharedStateInit init = start_shared_state(
      kCatalogFileName, AudioThreadStart{.open_player = audio_player_opener(kFftWisdomFileName),
                                         .events = &audio_events});

  // The shell, the seven shared objects and the dispatcher. They live until the process ends.
  GtkShell shell(embedded_page_assets());
  audio_events.attach(shell.events());
  SharedState state(std::move(init));
  const Dispatcher dispatcher(state, AppHandle(shell.events(), shell.windows()), run_task);
  shell.set_command_handler(dispatch_handler(dispatcher));
  if (claim.handover) {
    claim.handover->on_present(
        [&shell](std::string_view startup_id) { shell.present_main_window(startup_id); });
  }
  shell.bridge().set_folder_start([&state] {
    std::optional<std::filesystem::path> library = state.library_watcher.lock()->library_path;
    return folder_picker_start(library, g_get_home_dir());
  });

  // The compiled-in context is static data; run the shell with it on this thread.
  const auto status = shell.run();
  if (!status) {
    fatal_error("running the application failed: " + status.error());
  }
  // The application quit: the catalog file is made whole, so that it alone holds every song
  // (a failure leaves the changes in its log, where the next start finds them). Then the process
  // ends here, without the shared state's destructors.
  (void)checkpoint_catalog(kCatalogFileName);
  std::fflush(nullptr);
  std::_Exit(*status);
}

} // namespace corvella::host
