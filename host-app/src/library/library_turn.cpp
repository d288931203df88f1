#include "corvella/host/library/library_turn.h"

#include "corvella/host/library/library_events.h"
#include "corvella/support/utf8.h"

namespace corvella::host {

std::unique_lock<std::mutex> wait_for_library_turn(AppHandle app,
                                                   const std::filesystem::path& folder) {
  static std::mutex library_jobs;
  std::unique_lock turn(library_jobs, std::try_to_lock);
  if (!turn.owns_lock()) {
    app.emit(kLibraryWaitingEvent, library_waiting_payload(support::utf8_lossy(folder.native())));
    turn.lock();
  }
  return turn;
}

} // namespace corvella::host
